// The provincial gateway over the stand-in library in the base folder: the buffer contract
// (texts in GBK, the reply over the control text, the slot in decimal), the failures that give
// -1 (no library, no export, a call that raised, texts that do not fit) and the reload after
// them, and the bookings that go through the record of requests in flight.
#include "ProvincialGateway.h"

#include "CallPipeline.h"
#include "Gbk.h"
#include "Idb.h"
#include "RequestRecords.h"
#include "stores/RequestRecordStore.h"
#include "support/ModuleFixture.h"
#include "support/StandInGateway.h"
#include "ybdll.h"

#include <QFile>

using namespace htsys;
using test::StandInGateway;

namespace {

const QString Header = provincialHeader("1110", "001", "张三");

class GatewayTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    void TearDown() override
    {
        FreeProvincialDlls();
        closeRequestRecordStore();
        ModuleTest::TearDown();
    }
    int call(const QString &data, QString &control, int slot = GatewaySlot)
    {
        return CallProvincialDll(data, control, slot);
    }
    // The state of every record of a transaction, oldest first.
    QList<int> recordStates(const QString &transaction)
    {
        db::Query q(main());
        QList<int> states;
        if (Idb::instance().Open(q,
                                 "select state from yb_inflight_request where infno=:n order by id",
                                 {{":n", transaction}})
            != 0)
            return {-1};
        for (q.first(); !q.eof(); q.next())
            states << q.field(0).asInteger();
        return states;
    }
};

} // namespace

TEST(GatewayTexts, HeadersLibrariesAndTransactions)
{
    EXPECT_EQ(provincialHeader("3210", "001", "张三"), "||3210||001|张三|000000|");
    EXPECT_EQ(provincialHeader("3240", "001", "张三", false), "||3240||001|张三|");
    EXPECT_EQ(provincialTransaction("||2421||001|张三|000000|"), "2421");
    EXPECT_EQ(provincialTransaction("2421||"), "");
    for (int slot : {0, 1, 6, 8, 9})
        EXPECT_EQ(provincialLibraryName(slot), "YBDLL.dll") << slot;
    EXPECT_EQ(provincialLibraryName(7), "YBDLL_ZJ.dll");
    EXPECT_EQ(provincialLibraryName(10), "");
    EXPECT_TRUE(provincialTransactionBooks("2421"));
    EXPECT_TRUE(provincialTransactionBooks("3230"));
    EXPECT_FALSE(provincialTransactionBooks("1110"));
}

// What the stand-in got, and what the module reads back of each kind of answer.
TEST_F(GatewayTest, TheBuffersAndEachKindOfReply)
{
    StandInGateway gateway(*home);
    ASSERT_TRUE(gateway.ok());
    const QByteArray full(YBDLL_BUFFER_SIZE - 1, 'A');
    const struct
    {
        const char *name;
        QByteArray answer;
        int result;
        int flags;
        int expected;
        QString reply;
    } cases[] = {
        {"a reply replaces the header", gbk::encode("R0001|2024-01-02|"), 0, 0, 0,
         "R0001|2024-01-02|"},
        {"an empty reply leaves the text empty", QByteArray(), 0, 0, 0, ""},
        {"a non-zero result passes through", gbk::encode("卡号不存在"), 7, 0, 7, "卡号不存在"},
        {"a reply of 30000 bytes comes back whole", full, 0, 0, 0, QString::fromLatin1(full)},
        {"a reply without NUL is cut at the buffer", QByteArray("XY"), 0, YBDLL_NO_TERMINATOR, 0,
         QString::fromLatin1("XY").repeated(GatewayBufferSize / 2) + "X"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        gateway.answerBytes("1110", c.answer, c.result, c.flags);
        QString control = Header;
        EXPECT_EQ(call("C202401|", control), c.expected);
        EXPECT_EQ(control.size(), c.reply.size());
        EXPECT_EQ(control, c.reply);
    }
    const auto calls = gateway.calls();
    ASSERT_EQ(calls.size(), 5);
    EXPECT_EQ(calls[0].transaction, "1110");
    EXPECT_EQ(calls[0].data, "C202401|");
    EXPECT_EQ(calls[0].control, gbk::encode(Header));
    EXPECT_EQ(calls[0].slot, "1");
}

TEST_F(GatewayTest, TextsThatDoNotFitTheBufferAreRefusedBeforeTheLibrary)
{
    StandInGateway gateway(*home);
    const struct
    {
        const char *name;
        QString data;
        QString control;
        const char *reason;
    } cases[] = {
        // 15001 characters of two bytes each: within 30000 characters, not within 30000 bytes.
        {"data beyond the buffer in GBK", QString(15001, QChar(0x4E2D)), Header,
         "数据内容过长（30002字节）"},
        {"a header beyond the buffer", "x|", Header + QString(30000, 'x'), "控制内容过长"},
        {"a character GBK cannot hold", QStringLiteral("😀|"), Header, "无法表示的字符"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString control = c.control;
        EXPECT_EQ(call(c.data, control), -1);
        EXPECT_TRUE(control.contains(QString::fromUtf8(c.reason))) << control.toStdString();
    }
    // 30000 bytes exactly go.
    gateway.answer("1110", "OK");
    QString control = Header;
    EXPECT_EQ(call(QString(15000, QChar(0x4E2D)), control), 0);
    ASSERT_EQ(gateway.calls().size(), 1);
    EXPECT_EQ(gateway.calls()[0].data.size(), 30000);
}

// A missing library names the slot's library and is looked for again on the next call; a
// library without the export is released, so that the next call loads the file anew.
TEST_F(GatewayTest, MissingLibraryOrExportGivesMinusOneAndAReload)
{
    QString control = Header;
    EXPECT_EQ(call("x|", control), -1);
    EXPECT_EQ(control, "加载动态库YBDLL.dll失败，请确认程序安装是否正确！");
    control = Header;
    EXPECT_EQ(call("x|", control, 7), -1);
    EXPECT_EQ(control, "加载动态库YBDLL_ZJ.dll失败，请确认程序安装是否正确！");
    control = Header;
    EXPECT_EQ(call("x|", control, 10), -1);

    const QString target = home->file("libYBDLL.so");
    ASSERT_TRUE(QFile::copy(HTSYS_BINARY_DIR "/standins/ybdll-noexport/libYBDLL.so", target));
    control = Header;
    EXPECT_EQ(call("x|", control), -1);
    EXPECT_EQ(control, "加载动态库YBDLL.dll失败，请确认程序安装是否正确！");

    // The gateway installed properly meanwhile: the next call loads it.
    ASSERT_TRUE(QFile::remove(target));
    StandInGateway gateway(*home);
    gateway.answer("1110", "file.txt");
    control = Header;
    EXPECT_EQ(call("x|", control), 0);
    EXPECT_EQ(control, "file.txt");
}

TEST_F(GatewayTest, SlotSevenCallsItsOwnLibrary)
{
    StandInGateway zj(*home, StandInGateway::Variant::Slot7);
    zj.answer("1110", "ZJ");
    QString control = Header;
    EXPECT_EQ(call("x|", control, 7), 0);
    EXPECT_EQ(control, "ZJ");
    EXPECT_EQ(zj.calls()[0].slot, "7");
    control = Header;
    EXPECT_EQ(call("x|", control, 1), -1); // no libYBDLL.so here
}

TEST_F(GatewayTest, ACallThatRaisesReleasesTheLibraryAndTheNextCallLoadsIt)
{
    StandInGateway gateway(*home);
    gateway.answerBytes("1110", "boom", 0, YBDLL_THROW);
    gateway.answer("1110", "after");
    QString control = Header;
    EXPECT_EQ(call("x|", control), -1);
    EXPECT_EQ(control, "加载动态库YBDLL.dll失败，请确认程序安装是否正确！（boom）");
    control = Header;
    EXPECT_EQ(call("x|", control), 0);
    EXPECT_EQ(control, "after");
}

// A booking is recorded before it leaves: accepted and refused ones close, one that raised
// stays open and holds its item, so that the same request is not sent again until settled.
TEST_F(GatewayTest, BookingsGoThroughTheRecordOfRequestsInFlight)
{
    StandInGateway gateway(*home);
    const QString reversal = provincialHeader("2421", "001", "张三");
    gateway.answer("2421", "OK");
    gateway.answer("2421", "已冲正过", 3);
    gateway.answerBytes("2421", "lost", 0, YBDLL_THROW);
    for (int expected : {0, 3, -1}) {
        QString control = reversal;
        EXPECT_EQ(call("2410|S0001|01|", control), expected);
    }
    EXPECT_EQ(recordStates("2421"),
              QList<int>({int(db::RequestState::Accepted), int(db::RequestState::Refused),
                          int(db::RequestState::Open)}));
    // The request whose outcome is unknown is not sent again; another item is.
    gateway.answer("2421", "OK");
    QString control = reversal;
    EXPECT_EQ(call("2410|S0001|01|", control), PlatformRequestWaiting);
    EXPECT_TRUE(control.contains("结果尚未确认，本次未发送")) << control.toStdString();
    EXPECT_EQ(gateway.calls("2421").size(), 3);
    control = reversal;
    EXPECT_EQ(call("2410|S0002|01|", control), 0);
    EXPECT_EQ(gateway.calls("2421").size(), 4);
    // Queries are not recorded.
    gateway.answer("1110", "f");
    control = Header;
    EXPECT_EQ(call("C1|", control), 0);
    EXPECT_TRUE(recordStates("1110").isEmpty());
}
