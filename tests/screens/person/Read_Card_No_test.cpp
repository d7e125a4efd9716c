// The card dialog driven as an operator does, with the stand-in reader, the simulator's
// persons and the real database.
#include "person/Read_Card_No.h"

#include "AuxLibraries.h"
#include "Dialogs.h"
#include "Gbk.h"
#include "GridServices.h"
#include "PersonFixtures.h"
#include "platform/PlatformFixture.h"
#include "support/StandInReader.h"
#include "transactions/SignIn.h"
#include "widgets/RadioGroup.h"

#include "readcardinfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

#include <functional>
#include <memory>

using namespace htsys;
using Persons = sim::PersonFixtures;

namespace {

// Reads the bytes as UTF-8, so fixture strings holding Chinese compare equal to the text that Qt
// widgets and queries return.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Each test starts from the database seeded in SetUp and a reader made over the platform's home
// directory, with no form until open() is called. The reader's recorded calls and the simulator's
// recorded requests are what the tests inspect.
class CardDialogTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // The update makes '01' the organisation's default type, gives the card read its request
        // text and sets the voucher service's address that the voucher request test expects. Of
        // the five mdtrt_cert_type codes, only the four with state 1 become choices, which is why
        // the radio group holds 4 items.
        ASSERT_TRUE(database->run(
            "update tr_unit set cert_type='01', card_type='CARD-REQUEST',"
            " dzpzurl='http://127.0.0.1:7/ec';"
            "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values"
            "('mdtrt_cert_type','01','医保电子凭证',1),('mdtrt_cert_type','02','居民身份证',1),"
            "('mdtrt_cert_type','03','社会保障卡',1),('mdtrt_cert_type','99','电子凭证（二）',1),"
            "('mdtrt_cert_type','04','停用的类型',0);"));
        openSignIn();
        reader = std::make_unique<test::StandInReader>(*home);
        // An ASSERT in SetUp ends the set-up, so a reader that failed to start stops the test
        // before any read is tried.
        ASSERT_TRUE(reader->ok());
        ASSERT_EQ(EnsureInsuranceConfig("001"), 0);
        // The operator's name is part of the voucher request text that is later compared byte for
        // byte.
        ctx().OperatorName = "张三"; // as the host's call leaves it
    }
    // The organisation's configuration read again (after a change of tr_unit).
    void reloadConfiguration()
    {
        // Only these two fields are emptied. Tests call this between an update of tr_unit and
        // open(), so the next dialog works from the changed row, for example cert_type '07' or
        // '02'.
        ctx().InstitutionCode.clear();
        ctx().PlatformUrl.clear();
    }
    void TearDown() override
    {
        // Tears down in the reverse order of creation: the form first, then the reader, then the
        // platform.
        form.reset();
        reader.reset();
        PlatformTest::TearDown();
    }
    Tfrm_Read_Card_No &open()
    {
        // Assigning a new form destroys the one made by a previous call. A form can already read
        // while it is being constructed, so a test that expects this must register the reader's
        // answer before calling open().
        form = std::make_unique<Tfrm_Read_Card_No>();
        return *form;
    }
    // Chooses a type without the read a click would start, then presses "读卡".
    void readAs(const QString &type)
    {
        {
            // Without the blocker, setItemIndex on a non-default type starts a read at once, as
            // the default-type test shows, and the click below would read a second time. The
            // blocker lasts only until the end of the inner braces.
            const QSignalBlocker block(form->RadioGroup1);
            form->RadioGroup1->setItemIndex(IndexOfRadioCode(form->RadioGroup1, type));
        }
        form->BitBtn1Click();
    }
    QString panel(const char *name) const { return form->panel(name)->text(); }
    // The data node of the last person query, or null.
    nlohmann::ordered_json lastQuery() const
    {
        const auto sent = sim.requests("1101");
        // Takes the "data" node of the newest 1101 request, so when a test makes several reads
        // only the latest one is checked.
        return sent.empty() ? nlohmann::ordered_json() : sent.back().input()["data"];
    }

    sim::PersonFixtures persons{sim};
    std::unique_ptr<test::StandInReader> reader;
    std::unique_ptr<Tfrm_Read_Card_No> form;
};

// Builds a successful voucher answer: code 0 and a data node with the person's token, idType "01",
// certificate number, name and insured area, which defaults to "330102". Passing "" gives an empty
// area, as the read of the person without enrolments does.
std::string voucher(const Persons::Person &p, const char *area = "330102")
{
    return nlohmann::ordered_json{{"code", 0},
                                  {"message", "成功"},
                                  {"data",
                                   {{"ecToken", p.ecToken},
                                    {"idType", "01"},
                                    {"idNo", p.certno},
                                    {"userName", p.name},
                                    {"insuOrg", area}}}}
        .dump();
}

// Builds a card answer. A non-zero cardtype adds hz "1" and the cardtype, the shape of a card met
// by the voucher reader. With success false it carries the message that the dialog shows as its
// refusal.
std::string cardJson(const Persons::Person &p, bool success, int cardtype = 0)
{
    nlohmann::ordered_json card;
    if (cardtype) {
        card["hz"] = "1";
        card["cardtype"] = cardtype;
    }
    card["Success"] = success;
    card["Message"] = success ? "读卡成功" : "卡片已挂失";
    card["CardNum"] = p.cardNum;
    card["CardIDCode"] = p.cardSn;
    card["IDNum"] = p.certno;
    card["Name"] = p.name;
    return card.dump();
}

} // namespace

TEST_F(CardDialogTest, EachFormOfTheReadersAnswerGivesItsPersonTypeAndNumber)
{
    const Persons::Person &a = Persons::first(), &b = Persons::second();
    const std::string ten(10, '0');
    // Each case gives the radio code chosen, the reader function that must be called last, the
    // reader's raw answer and what the 1101 query must carry. For "card text, identification code
    // first", the answer cardSn~cardNum~3~330100~certno~name yields type "03", number cardNum,
    // card_sn cardSn and area 330100. The "area first" text 330100|cardSn|2|cardNum|certno|name|
    // gives the same result. A text cut after three fields sends no query and shows the raw text
    // as the refusal.
    struct Case
    {
        const char *what;
        QString chosen, function;
        std::string answer;
        // What the person query carries; an empty type: no query at all.
        QString type, number, cardSn, certType, area;
        QString shown; // the name shown, or the refusal
    } cases[] = {
        {"voucher", "01", "3116", voucher(a), "01", q(a.ecToken), "", "01", "330102", "王小明"},
        {"second mode", "99", "3117", voucher(b, "330100"), "99", q(b.ecToken), "", "01", "330100",
         "李华"},
        {"voucher refused", "01", "3116", R"({"code":1001,"message":"电子凭证已过期"})", "", "", "",
         "", "", "电子凭证已过期"},
        {"voucher without data", "01", "3116", R"({"code":0,"message":"成功"})", "", "", "", "", "",
         R"({"code":0,"message":"成功"})"},
        {"voucher reader met a card", "01", "3116", cardJson(a, true, 1), "03", q(a.cardNum),
         q(a.cardSn), "01", "330100", "王小明"},
        {"voucher reader met a card, kind 2", "99", "3117", cardJson(a, true, 2), "03",
         q(a.cardNum), q(a.cardSn), "01", "330100", "王小明"},
        {"voucher reader met a bad card", "01", "3116", cardJson(a, false, 1), "", "", "", "", "",
         "卡片已挂失"},
        {"voucher reader's voucher", "01", "3116",
         R"({"hz":"1","cardtype":3,"code":0,"data":{"ecToken":")" + b.ecToken
             + R"(","idType":"01","userName":"李华"}})",
         "01", q(b.ecToken), "", "01", "", "李华"},
        {"card text, identification code first", "03", "1113",
         a.cardSn + "~" + a.cardNum + "~3~330100~" + a.certno + "~" + a.name, "03", q(a.cardNum),
         q(a.cardSn), "01", "330100", "王小明"},
        {"card text, area first", "03", "1113",
         "330100|" + a.cardSn + "|2|" + a.cardNum + "|" + a.certno + "|" + a.name + "|", "03",
         q(a.cardNum), q(a.cardSn), "01", "330100", "王小明"},
        {"card text too short", "03", "1113", a.cardSn + "~" + a.cardNum + "~3", "", "", "", "", "",
         q(a.cardSn + "~" + a.cardNum + "~3")},
        {"card json", "03", "1113", cardJson(b, true), "03", q(b.cardNum), q(b.cardSn), "01",
         "330100", "李华"},
        {"card json refused", "03", "1113", cardJson(b, false), "", "", "", "", "", "卡片已挂失"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearRequests();
        dialogs->clear();
        // Emptied before every case, so a person found by an earlier case cannot count for this
        // one.
        ctx().InsuredPerson = TYBGRXX();
        open();
        reader->answer(c.function, QString::fromStdString(c.answer));
        const bool queried = !c.type.isEmpty();
        // A read that sends no query ends in a message box; queuing answer 1 lets that box close
        // instead of waiting.
        if (!queried)
            dialogs->answer(1);
        readAs(c.chosen);

        const auto calls = reader->calls();
        // An ASSERT here ends the whole test and skips the remaining cases, because a read with no
        // reader call leaves nothing to check.
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.last().code, c.function);
        // On the refusal path there is no 1101 request at all, exactly one message equal to the
        // case's shown text, and "确定" (BitBtn3) stays disabled.
        if (!queried) {
            EXPECT_TRUE(sim.requests("1101").empty());
            EXPECT_EQ(dialogs->messages(), QStringList{c.shown});
            EXPECT_FALSE(form->BitBtn3->isEnabled());
            continue;
        }
        // Requests were cleared at the start of the case, so this node and the envelope check
        // below come from the case's single query. The voucher reader's voucher has no insuOrg, so
        // its case expects the fallback 330100.
        const auto data = lastQuery();
        EXPECT_EQ(data["mdtrt_cert_type"], c.type.toStdString());
        EXPECT_EQ(data["mdtrt_cert_no"], c.number.toStdString());
        // value() with a default makes an absent key compare as "", so cases that send no card_sn
        // or psn_cert_type still match.
        EXPECT_EQ(data.value("card_sn", ""), c.cardSn.toStdString());
        EXPECT_EQ(data.value("psn_cert_type", ""), c.certType.toStdString());
        // The begin time is today's date, compared against the clock at run time.
        EXPECT_EQ(data["begntime"], QDate::currentDate().toString("yyyy-MM-dd").toStdString());
        // The envelope carries the insured area the read gave (or the pooling area).
        EXPECT_EQ(sim.requests("1101")[0].json["insuplc_admdvs"],
                  (c.area.isEmpty() ? QString("330100") : c.area).toStdString());
        EXPECT_EQ(panel("Panel2"), c.shown);
        // On success "确定" becomes enabled and no dialog is shown.
        EXPECT_TRUE(form->BitBtn3->isEnabled());
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
    }
}

TEST_F(CardDialogTest, TheVoucherRequestNamesTheInstitutionOperatorAndVoucherService)
{
    open();
    reader->answer("3116", QString::fromStdString(voucher(Persons::first())));
    readAs("01");
    const auto calls = reader->calls();
    ASSERT_EQ(calls.size(), 1);
    // The request is compared as GBK bytes. It carries the operator name set in SetUp, and the
    // address below comes from tr_unit's dzpzurl.
    EXPECT_EQ(calls[0].request,
              gbk::encode(QStringLiteral("H33010000001|01101|001|001|张三|001|abc||||")));
    EXPECT_EQ(calls[0].address, "http://127.0.0.1:7/ec");

    reader->answer("1113", QString::fromStdString(cardJson(Persons::first(), true)));
    readAs("03");
    // A card read sends tr_unit's card_type text unchanged.
    EXPECT_EQ(reader->calls().last().request, "CARD-REQUEST");
}

TEST_F(CardDialogTest, TheIdentityNumbersLengthGivesItsCertificateType)
{
    // The fixture's number and a 15-character number give "01"; a 17-character number or the
    // 8-character "A1234567" gives "99".
    struct Case
    {
        QString number, certType;
    } cases[] = {{q(Persons::first().certno), "01"},
                 {"330102900101123", "01"},
                 {"33010219900101123", "99"},
                 {"A1234567", "99"}};
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number.toStdString());
        {
            const QSignalBlocker block(form->RadioGroup1);
            form->RadioGroup1->setItemIndex(IndexOfRadioCode(form->RadioGroup1, "02"));
        }
        // With signals blocked, the click handler is called directly, so the identity number field
        // appears without any read.
        form->RadioGroup1Click();
        EXPECT_TRUE(form->Edit1->isVisibleTo(form.get()));
        form->Edit1->setText(c.number);
        dialogs->clear();
        dialogs->acceptMessages(); // unknown numbers are refused by the platform
        // Acts as Enter in the field. The number is sent as both mdtrt_cert_no and certno, with
        // type "02".
        form->Edit1KeyPress();
        const auto data = lastQuery();
        EXPECT_EQ(data["mdtrt_cert_type"], "02");
        EXPECT_EQ(data["mdtrt_cert_no"], c.number.toStdString());
        EXPECT_EQ(data["certno"], c.number.toStdString());
        EXPECT_EQ(data["psn_cert_type"], c.certType.toStdString());
    }
    // The later numbers are refused, so the panels still show what the first number found.
    EXPECT_EQ(panel("Panel2"), "王小明");
    EXPECT_EQ(panel("Panel3"), "男");
    EXPECT_TRUE(reader->calls().isEmpty()); // an identity number needs no reader

    // Enter in an empty field does nothing.
    sim.clearRequests();
    // Two blanks count as empty, so no request of any kind is sent.
    form->Edit1->setText("  ");
    form->Edit1KeyPress();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CardDialogTest, ThePersonIsShownWithItsEnrolmentAndBalances)
{
    open();
    reader->answer("3116", QString::fromStdString(voucher(Persons::first())));
    readAs("01");
    const QList<QPair<const char *, QString>> expected = {
        {"Panel1", q(Persons::first().psnNo)},
        {"Panel2", "王小明"},
        {"Panel3", "男"},
        {"Panel4", "330102199001011234"},
        {"Panel12", "01"},
        {"Panel13", "01"},
        {"Panel5", "1990-01-01"},
        {"Panel7", "2010-07-01"},
        {"Panel8", "36 岁"},
        {"Panel14", "11"},
        {"Panel15", "310"},
        {"Panel11", "正常"},
        {"Panel16", "非公务员"},
        {"Panel9", "330102"},
        {"Panel10", "杭州康宁贸易有限公司"},
        {"Panel6", "1234.56"},
        {"Panel18", "12.50"},
        {"Panel19", "300.00"},
    };
    // Each panel's name is streamed with the check, so a failure names the panel.
    for (const auto &[name, text] : expected)
        EXPECT_EQ(panel(name), text) << name;

    // A person without enrolments: nothing of the first shows.
    reader->answer("3116", QString::fromStdString(voucher(Persons::second(), "")));
    readAs("01");
    EXPECT_EQ(panel("Panel2"), "李华");
    EXPECT_EQ(panel("Panel3"), "女");
    // The enrolment panels are emptied rather than left with the first person's values, and the
    // balance falls to 0.00.
    EXPECT_EQ(panel("Panel15"), "");
    EXPECT_EQ(panel("Panel9"), "");
    EXPECT_EQ(panel("Panel10"), "");
    EXPECT_EQ(panel("Panel11"), "停保");
    EXPECT_EQ(panel("Panel6"), "0.00");
}

TEST_F(CardDialogTest, AReadThatEndsEarlyCannotConfirmTheEarlierPerson)
{
    open();
    reader->answer("3116", QString::fromStdString(voucher(Persons::first())));
    readAs("01");
    ASSERT_TRUE(form->BitBtn3->isEnabled());
    // The reader fails: nothing is asked, nothing is shown, and "确定" waits for a read.
    reader->answer("3116", "请出示电子凭证", -1);
    sim.clearRequests();
    readAs("01");
    EXPECT_FALSE(form->BitBtn3->isEnabled());
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_EQ(panel("Panel2"), "王小明"); // the panels keep what they showed

    // A missing library ends the read the same way.
    reader.reset();
    releaseAuxLibraries();
    QFile::remove(home->file("libReadCardInfo.so"));
    readAs("01");
    EXPECT_FALSE(form->BitBtn3->isEnabled());
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CardDialogTest, TheDefaultTypeWaitsForTheReadButtonAnyOtherReadsAtOnce)
{
    open();
    // The four items are the codes with state 1 from SetUp; '04' has state 0.
    EXPECT_EQ(form->RadioGroup1->count(), 4); // the codes in use
    EXPECT_EQ(form->RadioGroup1->itemCode(form->RadioGroup1->itemIndex()).Code, "01");
    EXPECT_TRUE(reader->calls().isEmpty());

    reader->answer("1113", QString::fromStdString(cardJson(Persons::first(), true)));
    // No blocker here: choosing "03" reads at once, giving one reader call, and the panels show
    // the person found.
    form->RadioGroup1->setItemIndex(IndexOfRadioCode(form->RadioGroup1, "03"));
    ASSERT_EQ(reader->calls().size(), 1);
    EXPECT_EQ(panel("Panel2"), "王小明");

    // Back to "01", the tr_unit default, which waits for "读卡" and so adds no call.
    form->RadioGroup1->setItemIndex(IndexOfRadioCode(form->RadioGroup1, "01"));
    EXPECT_EQ(reader->calls().size(), 1); // the default type: no read by itself
}

TEST_F(CardDialogTest, WithoutTheDefaultTypeTheFirstTypeIsReadWhileTheDialogIsMade)
{
    // '07' is not among the codes offered, so construction reads the first type, whose function is
    // 3116. That is why the answer is registered before open().
    ASSERT_TRUE(database->run("update tr_unit set cert_type='07'"));
    reloadConfiguration();
    reader->answer("3116", QString::fromStdString(voucher(Persons::first())));
    open();
    EXPECT_EQ(reader->calls().size(), 1);
    EXPECT_EQ(panel("Panel2"), "王小明");
    EXPECT_TRUE(form->BitBtn3->isEnabled());
    // Because the person was read during construction, "确定" closes the dialog with ModalResult 1.
    form->BitBtn3Click();
    EXPECT_EQ(form->ModalResult, 1);

    // The identity number as default opens with its field, reading nothing.
    ASSERT_TRUE(database->run("update tr_unit set cert_type='02'"));
    reloadConfiguration();
    open();
    EXPECT_TRUE(form->Edit1->isVisibleTo(form.get()));
    EXPECT_EQ(reader->calls().size(), 1);
}

TEST_F(CardDialogTest, TheCardlessConfirmationAsksForTheLockWord)
{
    open();
    // The queued text answers the input box that checking CheckBox2 opens. A wrong word unchecks
    // the box and leaves the dialog open.
    dialogs->answer(QString("wrong"));
    form->CheckBox2->setChecked(true);
    EXPECT_FALSE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->ModalResult, 0);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "无卡退费");

    dialogs->answer(QString("lemontic"));
    // With the expected word, the dialog closes with ModalResult 1 and the reader is never called.
    form->CheckBox2->setChecked(true);
    EXPECT_EQ(form->ModalResult, 1);
    EXPECT_TRUE(reader->calls().isEmpty());
}

TEST_F(CardDialogTest, ShowReadCardDialogIsZeroOnlyWhenConfirmed)
{
    // Answers are used in order: 1 for the first dialog gives 0, and 2 for the second gives -1.
    dialogs->answer(1).answer(2);
    EXPECT_EQ(ShowReadCardDialog(), 0);
    EXPECT_EQ(ShowReadCardDialog(), -1);
    EXPECT_EQ(dialogs->dialogs()[0].name, "Tfrm_Read_Card_No");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "医保读卡");

    // The form itself, as the host shows it: only "确定" confirms.
    struct Case
    {
        const char *name;
        std::function<void(Tfrm_Read_Card_No *)> close;
        int result;
    } cases[] = {
        {"确定", [](Tfrm_Read_Card_No *f) { f->BitBtn3Click(); }, 0}, // enabled by a read
        {"取消", [](Tfrm_Read_Card_No *f) { f->BitBtn2->click(); }, -1},
        {"Esc",
         [](Tfrm_Read_Card_No *f) {
             QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(f, &esc);
         },
         -1},
        {"close box", [](Tfrm_Read_Card_No *f) { f->close(); }, -1},
    };
    // With no scripted responder the dialog runs its own modal loop. The previous responder is put
    // back after the cases.
    DialogResponder *scripted = setDialogResponder(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        // The timer fires inside ShowReadCardDialog's modal loop every 10 ms. Once the form is
        // visible it closes it in the case's way. It also reports and closes any other modal
        // window, so the call cannot hang.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *form = qobject_cast<Tfrm_Read_Card_No *>(w); form && form->isVisible()) {
                    poll.stop();
                    shown = true;
                    c.close(form);
                    return;
                }
            if (QWidget *other = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected " << other->windowTitle().toStdString();
                other->close();
            }
        });
        poll.start(10);
        // Returns only after the timer's handler has closed the form.
        EXPECT_EQ(ShowReadCardDialog(), c.result);
        EXPECT_TRUE(shown);
    }
    setDialogResponder(scripted);
}
