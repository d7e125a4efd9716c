// The settlement detail screen against the stand-in gateway: the centre's record file of the
// cycle beside the local settlements, the reversal of a centre record (2421) and of a local
// one, and the copy of the centre's records into the local table.
#include "settlement/Jsdmx_SZ.h"

#include "CentreRecordFile.h"
#include "DbSession.h"
#include "Dialogs.h"
#include "ModuleContext.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "stores/RequestRecordStore.h"
#include "support/ModuleFixture.h"
#include "support/StandInGateway.h"
#include "widgets/DataGrid.h"

#include <QPushButton>
#include <QScopeGuard>

using namespace htsys;
using test::StandInGateway;

namespace {

// A line of the centre's record file: the named fields set, the others empty.
QString centreLine(const QMap<QString, QString> &fields)
{
    QStringList values;
    for (const QString &column : db::centreRecordColumns())
        values << fields.value(column);
    return values.join(QLatin1Char('\t'));
}

QString settlement(const char *yylsh, const char *jslsh, const char *jzlsh, const char *total,
                   const char *jylx = "1", const char *zxlsh = "")
{
    return centreLine({{"HOSCODE", "H330105"},
                       {"GRBH", "P009"},
                       {"JZLSH", jzlsh},
                       {"NUM", QStringLiteral("FP-%1").arg(yylsh)},
                       {"JYLX", jylx},
                       {"YYLSH", yylsh},
                       {"ZXLSH", zxlsh},
                       {"YLFZE", total},
                       {"YBJJZF", total},
                       {"JSRQ2", "20250301160000"},
                       {"YWZQH", "C202503"},
                       {"JSLSH", jslsh},
                       {"msg", "中心"}});
}

class SettlementDetailTest : public test::ModuleTest
{
protected:
    SettlementDetailTest() { fixtures << QStringLiteral("provincial.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
        ctx().OperatorName = QStringLiteral("张医生");
        gateway = std::make_unique<StandInGateway>(*home);
        GatewayCycleNo().clear();
        InterfaceSettings().clear();
    }
    void TearDown() override
    {
        screen.reset();
        FreeProvincialDlls();
        gateway.reset();
        closeRequestRecordStore();
        ModuleTest::TearDown();
    }
    Tfrm_jsdmx_SZ &open()
    {
        screen = std::make_unique<Tfrm_jsdmx_SZ>();
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        return *screen;
    }
    // The centre's records of the cycle: Y001 and Y002 are the local ones (Y002's line is cut
    // after 30 fields), Y009 is new, Y008 reverses the local Y007 (visit JZ005, -30.00), and
    // Y006 exists locally with its centre number, in the cycle before.
    void download()
    {
        QString y002 = settlement("Y002", "J002", "JZ002", "50.00", "1", "Z002");
        y002 = y002.section(QLatin1Char('\t'), 0, 29);
        gateway->answerRecordFile(
            QStringList({settlement("Y001", "J001", "JZ001", "100.00", "1", "Z001"), y002,
                         settlement("Y009", "J009", "JZ009", "45.00", "1", "Z009"),
                         settlement("Y008", "J008", "JZ005", "-30.00", "-1", "Z008"),
                         settlement("Y006", "J006", "JZ006", "20.00", "1", "Z006")})
                .join("\r\n")
            + "\r\n");
        screen->BitBtn6->click();
    }
    QStringList column(const db::Query *q, const char *field) const
    {
        QStringList values;
        const int c = q->fieldIndex(QString::fromLatin1(field));
        for (int r = 0; q->isOpen() && r < q->recordCount(); ++r)
            values << q->valueAt(r, c).toString();
        return values;
    }
    void selectCentre(const char *yylsh)
    {
        const int row = int(column(screen->ADOQuery2, "yylsh").indexOf(yylsh));
        ASSERT_GE(row, 0) << yylsh;
        screen->ADOQuery2->setRecNo(row);
    }
    QString localRows() const
    {
        return database->scalar("select concat(count(*),'/',sum(ylfze)) from yb_mzjs_new") + " "
               + database->scalar("select count(*) from kc22_new");
    }

    std::unique_ptr<StandInGateway> gateway;
    std::unique_ptr<Tfrm_jsdmx_SZ> screen;
};

} // namespace

TEST(CentreRecordFile, LinesAreCompletedAndBlankFieldsAreNull)
{
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QString::number(i);
    thirty[3] = "   ";
    thirty[24] = "20240102";
    const QVector<QVariant> values = parseCentreRecordLine(thirty.join('\t'));
    ASSERT_EQ(values.size(), 48);
    EXPECT_EQ(values.at(0).toString(), "0");
    EXPECT_TRUE(values.at(3).isNull()); // spaces
    EXPECT_EQ(values.at(24).toString(), "2024-01-02 00:00:00");
    EXPECT_EQ(values.at(29).toString(), "29");
    for (int i = 30; i < 48; ++i)
        EXPECT_EQ(values.at(i).toString(), "0") << i;
    // Fields beyond the 48th are left out; a settlement time that is no time is null.
    QStringList fifty(50, "x");
    const QVector<QVariant> longer = parseCentreRecordLine(fifty.join('\t'));
    EXPECT_EQ(longer.size(), 48);
    EXPECT_TRUE(longer.at(24).isNull());
}

TEST_F(SettlementDetailTest, TheCentresRecordsBesideTheLocalOnes)
{
    Tfrm_jsdmx_SZ &s = open();
    // Before the first download the cycle is unknown: no numbered record has an empty one.
    EXPECT_EQ(column(s.ADOQuery1, "yylsh"), QStringList());
    EXPECT_FALSE(s.BitBtn4->isEnabled());
    download();
    const auto calls = gateway->calls("1110");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].dataText(), "C202503");
    EXPECT_EQ(calls[0].controlText(), "||1110||001|张医生|000000|");
    EXPECT_EQ(GatewayCycleNo(), "C202503");
    EXPECT_EQ(column(s.ADOQuery2, "yylsh"), QStringList({"Y001", "Y002", "Y009", "Y008", "Y006"}));
    // Centre records without a local one of the cycle are marked by an empty hoscode.
    EXPECT_EQ(column(s.ADOQuery2, "hoscode"), QStringList({"H330105", "H330105", "", "", ""}));
    // The cut line is completed with zeros; the compact time became a time.
    EXPECT_EQ(column(s.ADOQuery2, "OTHERJJ").at(1), "0.00");
    EXPECT_EQ(column(s.ADOQuery2, "msg").at(1), "0");
    EXPECT_EQ(s.ADOQuery2->valueAt(0, s.ADOQuery2->fieldIndex("JSRQ2")).toDateTime(),
              QDateTime(QDate(2025, 3, 1), QTime(16, 0)));
    // The local list is that of the cycle just downloaded.
    EXPECT_EQ(column(s.ADOQuery1, "yylsh"), QStringList({"Y001", "Y002"}));
    for (QPushButton *b : {s.BitBtn1, s.BitBtn3, s.BitBtn4, s.BitBtn5})
        EXPECT_TRUE(b->isEnabled());
    // The scratch table is gone.
    EXPECT_EQ(database->scalar("select count(*) from information_schema.tables where "
                               "table_schema=database() and table_name='tmp_001'"),
              "0");

    // A click on a centre record finds the local one, or says there is none.
    selectCentre("Y002");
    s.DBGridEh2CellClick();
    EXPECT_EQ(s.ADOQuery1->recNo(), 1);
    dialogs->acceptMessages();
    selectCentre("Y009");
    s.DBGridEh2CellClick();
    EXPECT_EQ(s.ADOQuery1->recNo(), 0);
    EXPECT_EQ(dialogs->messages(), QStringList{"记录不存在！"});
}

TEST_F(SettlementDetailTest, DownloadRefusals)
{
    Tfrm_jsdmx_SZ &s = open();
    dialogs->acceptMessages();
    const struct
    {
        const char *name;
        const char *workNo;
        QString answer;
        int result;
        QString message;
        int calls;
    } cases[] = {
        {"no open sign-in", "007", "", 0, "请先签到 ", 0},
        {"the gateway refuses", "001", "业务周期不存在", 3, "业务周期不存在", 1},
        {"an empty record file", "001", "", 0, "没有要下载的数据！", 1},
        {"a work number that cannot name the scratch table", "0 1", "", 0, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ctx().WorkNo = QString::fromLatin1(c.workNo);
        if (c.workNo == QLatin1String("0 1"))
            database->run("update yb_qdjl_new set czgh='0 1'");
        if (c.result != 0)
            gateway->answer("1110", c.answer, c.result);
        else if (c.calls > 0)
            gateway->answerRecordFile(c.workNo == QLatin1String("0 1")
                                          ? settlement("Y009", "J009", "JZ009", "45.00")
                                          : QString());
        dialogs->clear();
        dialogs->acceptMessages();
        const int before = int(gateway->calls("1110").size());
        s.BitBtn6->click();
        EXPECT_EQ(gateway->calls("1110").size() - before, c.calls);
        ASSERT_EQ(dialogs->messages().size(), 1);
        if (!c.message.isEmpty())
            EXPECT_EQ(dialogs->messages().first(), c.message);
        else
            EXPECT_TRUE(dialogs->messages().first().contains("0 1"));
        EXPECT_FALSE(s.ADOQuery2->isOpen());
    }
    // After an empty file only the local reversal is enabled.
    EXPECT_FALSE(s.BitBtn4->isEnabled());
}

TEST_F(SettlementDetailTest, ReversingACentreRecordAtTheGateway)
{
    Tfrm_jsdmx_SZ &s = open();
    download();
    const QString before = localRows();

    // A record that also exists locally is refused before anything is asked.
    dialogs->acceptMessages();
    selectCentre("Y001");
    s.BitBtn3->click();
    EXPECT_EQ(dialogs->messages(),
              QStringList{"本地已经存在该记录若要冲正中心明细，请先冲正本地明细"});
    EXPECT_TRUE(gateway->calls("2421").isEmpty());

    const struct
    {
        const char *name;
        const char *yylsh;
        QString answer;
        int result;
        bool recordCannotClose;
        QString message;
    } cases[] = {
        {"accepted", "Y009", "OK", 0, false, "冲正成功！"},
        {"refused: the returned text", "Y006", "该笔已冲正", 5, false, "该笔已冲正"},
        {"accepted, but its record cannot be closed", "Y008", "OK", 0, true, "Y008"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.recordCannotClose) {
            ASSERT_TRUE(database->run(
                "DELIMITER //\nCREATE TRIGGER no_closing BEFORE UPDATE ON yb_inflight_request "
                "FOR EACH ROW IF NEW.state = 1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                "'closing refused'; END IF//\nDELIMITER ;\n"));
        }
        gateway->answer("2421", c.answer, c.result);
        dialogs->clear();
        dialogs->answer(IDOK).acceptMessages();
        selectCentre(c.yylsh);
        s.BitBtn3->click();
        const auto calls = gateway->calls("2421");
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.last().dataText(), QStringLiteral("2410|%1|01|").arg(c.yylsh));
        EXPECT_EQ(calls.last().controlText(), "||2421||001|张医生|000000|");
        // The question, (the database's error when the record cannot be closed) and the outcome.
        const QStringList shown = dialogs->messages();
        ASSERT_EQ(shown.size(), c.recordCannotClose ? 3 : 2);
        EXPECT_TRUE(shown.first().startsWith("确定要冲正吗？\r\n发票号码：FP-"))
            << shown.first().toStdString();
        EXPECT_TRUE(shown.last().contains(c.message)) << shown.last().toStdString();
        // Nothing changes locally.
        EXPECT_EQ(localRows(), before);
    }
    EXPECT_EQ(gateway->calls("2421").size(), 3);
    // The last stays waiting for the operator, so the same reversal is not sent again.
    EXPECT_EQ(database->scalar("select state from yb_inflight_request where infno='2421' "
                               "order by id desc limit 1"),
              "0");
    gateway->answer("2421", "OK");
    dialogs->clear();
    dialogs->answer(IDOK).acceptMessages();
    s.BitBtn3->click();
    EXPECT_EQ(gateway->calls("2421").size(), 3);

    // Cancelled: nothing goes.
    dialogs->clear();
    dialogs->answer(IDCANCEL);
    selectCentre("Y009");
    s.BitBtn3->click();
    EXPECT_EQ(gateway->calls("2421").size(), 3);
}

TEST_F(SettlementDetailTest, ReversingALocalRecordRemovesItAndItsLinesTogether)
{
    Tfrm_jsdmx_SZ &s = open();
    download();
    ASSERT_TRUE(database->run("DELIMITER //\nCREATE TRIGGER no_line_deletes BEFORE DELETE ON "
                              "kc22_new FOR EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                              "'lines kept'//\nDELIMITER ;\n"));
    // Y001 is also the centre's: asked twice; the failed delete of its lines keeps it whole.
    s.ADOQuery1->setRecNo(0);
    dialogs->answer(IDOK).answer(IDOK).acceptMessages();
    s.BitBtn1->click();
    EXPECT_EQ(dialogs->messages().mid(0, 2),
              QStringList({"中心已经存在该记录，确定要冲正吗？",
                           "冲正后数据不能恢复，确定要冲正本地数据吗？\r\n发票号码：FP001\r\n"
                           "总金额：100.00"}));
    EXPECT_EQ(database->scalar("select count(*) from yb_mzjs_new where yylsh='Y001'"), "1");
    EXPECT_EQ(database->scalar("select count(*) from kc22_new where yylsh='Y001'"), "2");

    database->run("drop trigger no_line_deletes");
    dialogs->clear();
    dialogs->answer(IDOK).answer(IDOK);
    s.ADOQuery1->setRecNo(0);
    s.BitBtn1->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_mzjs_new where yylsh='Y001'"), "0");
    EXPECT_EQ(database->scalar("select count(*) from kc22_new where yylsh='Y001'"), "0");
    EXPECT_EQ(column(s.ADOQuery1, "yylsh"), QStringList({"Y002"}));
}

TEST_F(SettlementDetailTest, CopyingTheCentresRecordsIntoTheLocalTable)
{
    Tfrm_jsdmx_SZ &s = open();
    download();
    dialogs->answer(IDOK).answer(IDOK);
    s.BitBtn4->click();
    EXPECT_EQ(dialogs->messages(), QStringList({"确定要将医保中心的数据添加到本地吗？",
                                                "有2条数据会被添加至本地，确定吗？"}));
    // The new record and the reversal are inserted with the centre's values and the
    // organisation's code; the reversed settlement of the visit is flagged.
    EXPECT_EQ(database->column("select concat(yylsh,'/',hoscode,'/',jylx,'/',ylfze,'/',zxlsh,'/',"
                               "yllb,'/',date_format(jzsj,'%Y%m%d%H%i'),'/',msg) from "
                               "yb_mzjs_new where yylsh in ('Y008','Y009') order by yylsh"),
              QStringList({"Y008/H330105/-1/-30.00/Z008/11/202503011600/中心",
                           "Y009/H330105/1/45.00/Z009/11/202503011600/中心"}));
    EXPECT_EQ(database->scalar("select tfbz from yb_mzjs_new where yylsh='Y007'"), "1");
    // The record known locally with its centre number is left as it was.
    EXPECT_EQ(database->scalar("select concat(ywzqh,'/',ifnull(msg,'-')) from yb_mzjs_new "
                               "where yylsh='Y006'"),
              "C202502/-");
    EXPECT_EQ(database->scalar("select count(*) from yb_mzjs_new"), "7");
    EXPECT_EQ(column(s.ADOQuery1, "yylsh"), QStringList({"Y001", "Y002", "Y009", "Y008"}));

    // A second copy finds nothing to add.
    dialogs->clear();
    dialogs->answer(IDOK);
    s.BitBtn4->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"确定要将医保中心的数据添加到本地吗？"});
    EXPECT_EQ(database->scalar("select count(*) from yb_mzjs_new"), "7");
}

TEST(CentreSettlementStatements, TheScratchTableByDatabaseKind)
{
    for (const char *name : {"001", "a_B9"})
        EXPECT_TRUE(db::CentreSettlementStore::scratchNameAllowed(name)) << name;
    for (const char *name : {"", "0 1", "x];drop table y;--", "张三", "a-b"})
        EXPECT_FALSE(db::CentreSettlementStore::scratchNameAllowed(QString::fromUtf8(name)))
            << name;
    const int kind = dbSession().DbKind;
    dbSession().DbKind = 3; // SQL Server
    const auto restore = qScopeGuard([kind] { dbSession().DbKind = kind; });
    EXPECT_EQ(db::CentreSettlementStore::localListSql(),
              "select * from YB_MZJS_NEW where len(isnull(zxlsh,''))>0 and YWZQH=:cycle");
    const QStringList scratch = db::CentreSettlementStore::scratchTableSql("001");
    ASSERT_EQ(scratch.size(), 2);
    EXPECT_EQ(scratch[0], "if exists(select * from sysobjects where name='tmp_001' and "
                          "xtype='U') drop table [tmp_001]");
    EXPECT_TRUE(scratch[1].startsWith("select HOSCODE,GRBH,JZLSH,NUM,JYLX,"));
    EXPECT_TRUE(scratch[1].endsWith(",OTHERJJ into [tmp_001] from YB_MZJS_NEW where 1=2"));
}
