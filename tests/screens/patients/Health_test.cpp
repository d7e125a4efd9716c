// The health profile page on its own: a profile loaded and saved for its key (a new one with
// its first blood groups, decimals kept, none for key 0), the phrases of a history inserted
// once, a phrase list that cannot be read shown once per entry of a history, a new phrase
// asked for with the clinical name dialog, placeholders found at the caret and the element
// picker they open with the element's values.
#include "patients/Health.h"
#include "records/HealthSelect.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/OutpatientRecordStore.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <memory>

using namespace htsys;

namespace {

// The clinical name dialog as this build's tests know it: a caption and a text.
class NameDialog : public QDialog
{
public:
    explicit NameDialog(QWidget *parent)
        : QDialog(parent)
    {
        auto *layout = new QVBoxLayout(this);
        auto *label = new QLabel(QStringLiteral("分类名称："), this);
        label->setObjectName(QStringLiteral("Label1"));
        auto *memo = new QPlainTextEdit(this);
        memo->setObjectName(QStringLiteral("Memo1"));
        layout->addWidget(label);
        layout->addWidget(memo);
    }
};

// A box over the page takes the activation while it is open, as a real box does: the page's
// window becomes inactive and, once the box is answered, active again. A page that opened a
// box each time it came back would never stop, so only the first few boxes do this.
class BoxesOverTheWindow : public DialogResponder
{
public:
    BoxesOverTheWindow(test::ScriptedDialogs &answers, QWidget *window)
        : answers(answers)
        , window(window)
    {
        previous = setDialogResponder(this);
    }
    ~BoxesOverTheWindow() override { setDialogResponder(previous); }

    QVariant respond(const DialogRequest &request) override
    {
        const QVariant answer = answers.respond(request);
        if (++opened <= 4) {
            test::activateWindow(&box);
            test::activateWindow(window);
        }
        return answer;
    }

private:
    test::ScriptedDialogs &answers;
    QWidget *window;
    QWidget box;
    DialogResponder *previous = nullptr;
    int opened = 0;
};

class HealthPageTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("patients.sql");
        ModuleTest::SetUp();
        connectModule(QStringLiteral("001"), 1, 7);
        page = std::make_unique<TFrm_Health>();
    }
    void TearDown() override
    {
        page.reset();
        ModuleTest::TearDown();
    }
    QString profile(int key) const
    {
        return database->scalar(
            QStringLiteral("select concat_ws('|',orgid,cardno,ABO,RH,JBS,GMS,JWS,SG,TZ) from "
                           "tr_health where binglihao='%1'")
                .arg(key));
    }
    // Answers the name dialog with a text (the dialog is filled as the operator would).
    void answerName(const QString &text, QStringList *labels)
    {
        dialogs->answerDialog([text, labels](QObject *dialog) {
            *labels << dialog->findChild<QLabel *>("Label1")->text();
            dialog->findChild<QPlainTextEdit *>("Memo1")->setPlainText(text);
            return 1;
        });
    }

    std::unique_ptr<TFrm_Health> page;
};

} // namespace

TEST_F(HealthPageTest, AProfileIsSavedForItsKeyWithItsDecimals)
{
    page->LoadHealth(101); // none yet
    EXPECT_EQ(page->ComboBox1->currentText(), "A型");
    EXPECT_EQ(page->ComboBox2->currentText(), "RH阴性");
    EXPECT_EQ(page->memo(1)->toPlainText(), "");
    page->memo(6)->setPlainText("青霉素'过敏");
    page->Edit11->setText("170.5");
    page->Edit16->setText("65.5");
    ASSERT_EQ(page->SaveData(), 0);
    EXPECT_EQ(profile(101), "1|HY000101|1|1||青霉素'过敏||170.50|65.50");
    EXPECT_EQ(page->Edit11->text(), "170.5");

    // Saved again it is updated, the height that is no number stored as 0.
    page->ComboBox1->setCurrentIndex(3);
    page->Edit11->setText("一米七");
    page->Edit16->setText("");
    ASSERT_EQ(page->SaveData(), 0);
    EXPECT_EQ(profile(101), "1|HY000101|4|1||青霉素'过敏||0.00|0.00");
    EXPECT_EQ(page->Edit11->text(), "0");
    EXPECT_EQ(database->scalar("select count(*) from tr_health where binglihao='101'"), "1");

    page->LoadHealth(102);
    EXPECT_EQ(page->ComboBox1->currentText(), "O型");
    EXPECT_EQ(page->ComboBox2->currentText(), "RH阳性");
    EXPECT_EQ(page->memo(6)->toPlainText(), "青霉素过敏");
    EXPECT_EQ(page->Edit16->text(), "15.2");

    // Without a patient nothing is written.
    page->LoadHealth(0);
    page->memo(1)->setPlainText("不存");
    ASSERT_EQ(page->SaveData(), 0);
    EXPECT_EQ(database->scalar("select count(*) from tr_health"), "2");
}

// The record editor finds a patient's health file by card number, this page by member id:
// whichever of the two makes the row, the other finds it and no second row is made.
TEST_F(HealthPageTest, TheRecordEditorAndThePageShareTheRow)
{
    page->LoadHealth(101);
    page->memo(6)->setPlainText("头孢过敏");
    ASSERT_EQ(page->SaveData(), 0);
    db::Query query;
    db::OutpatientRecordStore records(query);
    ASSERT_EQ(records.openHealth(QStringLiteral("HY000101")), 0);
    ASSERT_EQ(query.recordCount(), 1);
    EXPECT_EQ(query.field(QStringLiteral("GMS")).asString(), "头孢过敏");

    db::OutpatientRecordSave save;
    save.cardNo = QStringLiteral("HY000103");
    save.health.abo = QStringLiteral("4");
    save.health.allergies = QStringLiteral("无");
    save.health.orgid = 1;
    ASSERT_EQ(records.save(save, false), 0);
    page->LoadHealth(103);
    EXPECT_EQ(page->ComboBox1->currentText(), "AB型");
    EXPECT_EQ(page->memo(6)->toPlainText(), "无");
    page->memo(1)->setPlainText("无");
    ASSERT_EQ(page->SaveData(), 0);
    EXPECT_EQ(database->scalar("select concat_ws('|',count(*),min(cardno),min(JBS)) from "
                               "tr_health where binglihao='103'"),
              "1|HY000103|无");

    // A member without a card number: the row's key is the member id.
    page->LoadHealth(104);
    ASSERT_EQ(page->SaveData(), 0);
    EXPECT_EQ(profile(104).section('|', 1, 1), "104");
}

TEST_F(HealthPageTest, APhraseGoesIntoTheHistoryOnce)
{
    page->LoadHealth(101);
    QPlainTextEdit *history = page->memo(1);
    page->Memo1Enter(history);
    ASSERT_EQ(page->ADOQuery2->recordCount(), 2);
    history->setPlainText("患者");
    QTextCursor cursor = history->textCursor();
    cursor.setPosition(2);
    history->setTextCursor(cursor);
    page->ADOQuery2->setRecNo(0);
    page->DBGridEh1CellClick();
    EXPECT_EQ(page->Memo13->toPlainText(), "高血压病史五年");
    page->DBGridEh1DblClick();
    page->DBGridEh1DblClick(); // contained already
    EXPECT_EQ(history->toPlainText(), "患者高血压病史五年");

    // A history of another kind lists its own phrases; none of kind 21 exist.
    page->Memo1Enter(page->memo(2));
    EXPECT_TRUE(page->ADOQuery2->isEmpty());
    page->DBGridEh1DblClick();
    EXPECT_EQ(page->memo(2)->toPlainText(), "");
}

// Entering a history whose phrases cannot be read shows the error once per entry: neither the
// box's closing nor the operator switching away and back lists the phrases again. Another
// history, and coming back from it, are new entries.
TEST_F(HealthPageTest, AFailingPhraseListShowsItsBoxOncePerEntry)
{
    page->LoadHealth(101);
    test::activateWindow(page.get());
    ASSERT_TRUE(page->isActiveWindow());
    ASSERT_TRUE(database->run("rename table dict_binglidetail to dict_binglidetail_away"));
    dialogs->acceptMessages();
    QWidget other;
    {
        BoxesOverTheWindow boxes(*dialogs, page.get());
        page->memo(1)->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(page->memo(1)->hasFocus());
        ASSERT_TRUE(page->isActiveWindow());
        EXPECT_EQ(dialogs->messages().size(), 1) << dialogs->messages().join('|').toStdString();
        for (int cycle = 0; cycle < 3; ++cycle) {
            test::activateWindow(&other);
            ASSERT_FALSE(page->isActiveWindow());
            test::activateWindow(page.get());
            ASSERT_TRUE(page->memo(1)->hasFocus());
        }
        EXPECT_EQ(dialogs->messages().size(), 1) << dialogs->messages().join('|').toStdString();

        page->memo(2)->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(dialogs->messages().size(), 2);
        page->memo(1)->setFocus(Qt::BacktabFocusReason);
        EXPECT_EQ(dialogs->messages().size(), 3);
        EXPECT_EQ(page->currentHistory(), page->memo(1));
    }

    // Once the phrases can be read, the next entry lists them.
    ASSERT_TRUE(database->run("rename table dict_binglidetail_away to dict_binglidetail"));
    page->Edit11->setFocus(Qt::TabFocusReason);
    page->memo(1)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(page->ADOQuery2->recordCount(), 2);
    EXPECT_EQ(dialogs->messages().size(), 3);
}

// A kind without a category asks for the category's name first, then the phrase; a kind with
// one asks for the phrase only. Without the name dialog the page says so.
TEST_F(HealthPageTest, ANewPhraseIsAskedForWithTheNameDialog)
{
    page->Memo1Enter(page->memo(3)); // 预防接种史, kind 22
    dialogs->acceptMessages();
    const FormFactory built = findFormClass("TFrmAddLB");
    registerFormClass("TFrmAddLB", FormFactory());
    page->BitBtn1Click();
    EXPECT_EQ(dialogs->messages(), QStringList{"TFrmAddLB：该界面尚未提供"});
    EXPECT_TRUE(built); // this build has the name dialog; the fake below records what it is asked

    registerFormClass("TFrmAddLB", [](QWidget *parent) { return new NameDialog(parent); });
    QStringList labels;
    answerName("接种记录", &labels);
    answerName("乙肝疫苗已接种", &labels);
    page->BitBtn1Click();
    EXPECT_EQ(labels, (QStringList{"分类名称：", "字典信息："}));
    EXPECT_EQ(database->scalar("select concat_ws('|',orgid,note) from dict_bingli where bz=22"),
              "1|接种记录");
    EXPECT_EQ(database->scalar("select concat_ws('|',d.note,d.state,d.lsh=d._id) from "
                               "dict_binglidetail d join dict_bingli b on b.id=d.id "
                               "where d.bz=22"),
              "乙肝疫苗已接种|1|1");

    labels.clear();
    answerName("卡介苗已接种", &labels);
    page->BitBtn1Click();
    EXPECT_EQ(labels, QStringList{"字典信息："});
    EXPECT_EQ(database->scalar("select count(*) from dict_binglidetail where bz=22"), "2");
    EXPECT_EQ(database->scalar("select count(*) from dict_bingli where bz=22"), "1");
}

TEST(HealthPlaceholderTest, ThePlaceholderAtTheCaretIsBetweenItsBraces)
{
    const QString text = QStringLiteral("血压{血压}，体温{体温}度");
    struct Case
    {
        int caret;
        const char *placeholder;
    };
    for (const Case &c : {Case{2, ""}, Case{3, "{血压}"}, Case{5, "{血压}"}, Case{6, ""},
                          Case{10, "{体温}"}, Case{13, ""}, Case{14, ""}})
        EXPECT_EQ(placeholderAtCaret(text, c.caret), QString::fromUtf8(c.placeholder)) << c.caret;
}

// A placeholder in a history opens the element picker with what the element offers: the
// values of a list to choose from, the text of a text element to edit; a value chosen takes
// the placeholder's place.
TEST_F(HealthPageTest, APlaceholderOffersTheValuesOfItsElement)
{
    ASSERT_TRUE(
        database->run("insert into dict_elemenitem(ElementName,ElementCode,vDeUnit) values"
                      " ('{过敏源}','MS',''),('{既往体检}','S','');"
                      "insert into dict_erm(GJZ,note,py) values ('{过敏源}','青霉素','QMS'),"
                      " ('{过敏源}','头孢','TB'),('{既往体检}','未见异常','WJYC')"));
    page->show();
    QPlainTextEdit *memo = page->memo(2);
    const auto clickAt = [&](const QString &text, int caret) {
        memo->setPlainText(text);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(caret);
        memo->setTextCursor(cursor);
        page->Memo1Click(memo);
        return qobject_cast<TfrmHealthSelect *>(page->picker());
    };

    TfrmHealthSelect *picker = clickAt("对{过敏源}过敏", 3);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->tsDoMain);
    QStringList offered;
    const int note = picker->DBGridEh1->columnOfField("note");
    ASSERT_GE(note, 0);
    for (int r = 0; r < picker->DBGridEh1->visibleRowCount(); ++r)
        offered << picker->DBGridEh1->cellText(r, note);
    EXPECT_EQ(offered, QStringList({"青霉素", "头孢"}));
    picker->ADOQuery1->setRecNo(1);
    picker->DBGridEh1DblClick();
    EXPECT_EQ(memo->toPlainText(), "对头孢过敏");

    picker = clickAt("{既往体检}", 2);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->PageControl1->currentWidget(), picker->tsMemo);
    EXPECT_EQ(picker->mmoMemo->toPlainText(), "未见异常");
}
