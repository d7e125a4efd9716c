/*
 * Shows and saves one patient's health profile: two blood groups, twelve history memos, height and
 * weight, with a phrase list beside the memos. LoadHealth fills the controls from ADOQuery1
 * through the store, and SaveData collects them back into a HealthProfile for the same key. The
 * event filter routes each memo's focus entry, click and double click. Entry opens the phrases of
 * that memo's kind in ADOQuery2 for DBGridEh1, and a grid double click inserts one into the
 * remembered memo. A click inside braces opens the element picker, and a double click opens the
 * enlarge editor. ADOQuery1 also runs the dictionary and data-element statements, so its result
 * set is whatever ran last.
 */
#include "patients/Health.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/HealthProfileStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// The histories in memo order: caption and phrase kind (the kinds 2, 4, 5 and 6 are shared
// with the record editor's phrase pages).
struct History
{
    const char *caption;
    int kind;
};
// Memo n gets entry n-1. LoadHealth pairs memo i with stores::healthHistoryColumns().at(i), and
// SaveData appends the texts in memo order, so this order must stay aligned with that column list.
const History Histories[] = {{"疾病史", 2},  {"传染病史", 21}, {"预防接种史", 22}, {"手术史", 23},
                             {"输血史", 24}, {"过敏史", 5},    {"个人史", 25},     {"婚育史", 26},
                             {"月经史", 27}, {"家族史", 28},   {"现病史", 4},      {"既往史", 6}};

// Dynamic property set on each memo in build() and read back by phraseKind().
const char *const KindProperty = "phraseKind";

int phraseKind(const QPlainTextEdit *memo)
{
    // A null memo, or one without the property, yields 0 because an invalid QVariant converts to
    // 0. Memo1Enter treats 0 as having no phrase list.
    return memo ? memo->property(KindProperty).toInt() : 0;
}

// A decimal as typed, without the zeros its column pads it with ("170.50" shows "170.5").
QString withoutPaddingZeros(QString value)
{
    // Only text with a decimal point is trimmed, so "100" keeps its zeros. For example, "70.00"
    // loses both zeros to become "70.", and the dangling point is then dropped to give "70".
    if (value.contains(QLatin1Char('.'))) {
        while (value.endsWith(QLatin1Char('0')))
            value.chop(1);
        if (value.endsWith(QLatin1Char('.')))
            value.chop(1);
    }
    return value;
}

} // namespace

QPointer<TFrm_Health> &Frm_Health()
{
    // A function-local static, so the pointer is shared program-wide. QPointer turns null by
    // itself once the page is deleted.
    static QPointer<TFrm_Health> page;
    return page;
}

QString placeholderAtCaret(const QString &text, int caret)
{
    int open = -1;
    // Scans backwards from the character just before the caret, with the caret clamped to the text
    // length. Meeting "}" first means the caret is outside any braces.
    for (int i = qMin(caret, int(text.size())) - 1; i >= 0; --i) {
        if (text.at(i) == QLatin1Char('}'))
            return QString();
        if (text.at(i) == QLatin1Char('{')) {
            open = i;
            break;
        }
    }
    if (open < 0)
        return QString();
    // The forward scan starts at the caret character itself. For "a{x}b" with caret 2, the
    // backward scan finds "{" at 1, the forward scan finds "}" at 3, and the result is "{x}". With
    // caret 4 the backward scan meets "}" at once and returns empty.
    for (int i = caret; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('{'))
            return QString();
        if (text.at(i) == QLatin1Char('}'))
            return text.mid(open, i - open + 1);
    }
    return QString();
}

TFrm_Health::TFrm_Health(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Frm_Health"));
    setWindowTitle(QStringLiteral("个人健康信息维护"));
    // Both queries are parented to the page, so Qt deletes them with it.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
    // build() must run first because FormCreate fills the combos and binds the grid that build()
    // creates.
    build();
    FormCreate();
}

TFrm_Health::~TFrm_Health()
{
    // The picker is the page's: it goes with it.
    delete elementPicker;
}

void TFrm_Health::build()
{
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    ComboBox1 = ui::makeDropDown(this, QStringLiteral("ComboBox1"));
    ComboBox2 = ui::makeDropDown(this, QStringLiteral("ComboBox2"));
    Edit11 = ui::makeEdit(this, QStringLiteral("Edit11"));
    Edit16 = ui::makeEdit(this, QStringLiteral("Edit16"));
    Edit11->setMaximumWidth(70);
    Edit16->setMaximumWidth(70);
    top->addLayout(ui::labelled(this, QStringLiteral("ABO血型"), ComboBox1));
    top->addLayout(ui::labelled(this, QStringLiteral("RH血型"), ComboBox2));
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label13"), QStringLiteral("身高体重")));
    top->addWidget(Edit11);
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label14"), QStringLiteral("cm")));
    top->addWidget(Edit16);
    top->addWidget(ui::makeLabel(this, QStringLiteral("Label15"), QStringLiteral("kg")));
    top->addStretch();
    left->addLayout(top);

    auto *grid = new QGridLayout;
    int n = 0;
    for (const History &h : Histories) {
        ++n;
        // Memos are named Memo1 to Memo12 in Histories order, and memo(number) relies on that
        // numbering.
        QPlainTextEdit *memo = ui::makeMemo(this, QStringLiteral("Memo%1").arg(n), false);
        memo->setProperty(KindProperty, h.kind);
        memo->setMinimumHeight(48);
        // The memo itself receives the focus events that fieldEntries follows. Mouse events of a
        // QPlainTextEdit arrive at its viewport, so that is filtered too.
        memo->installEventFilter(this);
        memo->viewport()->installEventFilter(this);
        histories << memo;
        // Two histories per row, with the label in column 0 or 2 and the memo beside it. For
        // example, n=3 goes to row 1, column 0, and n=4 to row 1, column 2.
        const int row = (n - 1) / 2, column = (n - 1) % 2 * 2;
        grid->addWidget(
            ui::makeLabel(this, QStringLiteral("LabelH%1").arg(n), QString::fromUtf8(h.caption)),
            row, column, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(memo, row, column + 1);
    }
    left->addLayout(grid, 1);
    layout->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    Memo13 = ui::makeMemo(this, QStringLiteral("Memo13"), true);
    Memo13->setMaximumHeight(90);
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("添加字典"));
    // Hidden but still connected, so a programmatic click() performs the save.
    SpeedButton1 = ui::makeToolButton(this, QStringLiteral("SpeedButton1"), QString());
    SpeedButton1->hide();
    right->addWidget(DBGridEh1, 1);
    right->addWidget(Memo13);
    right->addWidget(BitBtn1);
    layout->addLayout(right, 1);

    // Filtered for the Up and Down keys, which refresh Memo13 the way a cell click does.
    DBGridEh1->installEventFilter(this);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TFrm_Health::DBGridEh1CellClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFrm_Health::DBGridEh1DblClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Health::BitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Health::SpeedButton1Click);
}

void TFrm_Health::FormCreate()
{
    // Each item stores its code as data beside the shown name. LoadHealth looks up the stored
    // code, and SaveData writes back the current code.
    for (const auto &[code, name] : {std::pair{"1", "A型"},
                                     {"2", "B型"},
                                     {"3", "O型"},
                                     {"4", "AB型"},
                                     {"5", "不祥"},
                                     {"6", "未查"}})
        ui::addCodeItem(ComboBox1, QString::fromUtf8(code), QString::fromUtf8(name));
    for (const auto &[code, name] :
         {std::pair{"1", "RH阴性"}, {"2", "RH阳性"}, {"3", "不祥"}, {"4", "未查"}})
        ui::addCodeItem(ComboBox2, QString::fromUtf8(code), QString::fromUtf8(name));
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
    ADOQuery1->setConnection(ctx().MainConnection);
    ADOQuery2->setConnection(ctx().MainConnection);
    DBGridEh1->setColumns({ui::gridColumn(QStringLiteral("note"), QStringLiteral("内容"), 200)});
    DBGridEh1->setQuery(ADOQuery2);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh1->verticalHeader()->setDefaultSectionSize(30);
}

// Hides a picker left open from an earlier showing, so it does not reappear at its old place.
void TFrm_Health::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (elementPicker)
        elementPicker->hide();
}

// ---- profile ----------------------------------------------------------------------

void TFrm_Health::clear()
{
    ComboBox1->setCurrentIndex(0);
    ComboBox2->setCurrentIndex(0);
    for (QPlainTextEdit *memo : histories)
        memo->clear();
}

void TFrm_Health::LoadHealth(int profileKey)
{
    // The key is set before the query runs. If opening fails, the controls keep the previous
    // patient's values, yet a later SaveData writes them under the new key.
    key = profileKey;
    if (stores::openHealthProfile(*ADOQuery1, key) != 0)
        return;
    // No profile row: clear() resets the combos and histories, and the two measure edits are
    // emptied separately because clear() leaves them untouched.
    if (ADOQuery1->isEmpty()) {
        clear();
        Edit11->clear();
        Edit16->clear();
        return;
    }
    ui::selectIndex(ComboBox1, IndexOfComboCode(ComboBox1, ADOQuery1->field("ABO").asString()));
    ui::selectIndex(ComboBox2, IndexOfComboCode(ComboBox2, ADOQuery1->field("RH").asString()));
    for (int i = 0; i < histories.size(); ++i)
        histories[i]->setPlainText(
            ADOQuery1->field(stores::healthHistoryColumns().at(i)).asString());
    // For example, a stored "170.50" shows as "170.5".
    Edit11->setText(withoutPaddingZeros(ADOQuery1->field(QStringLiteral("SG")).asString()));
    Edit16->setText(withoutPaddingZeros(ADOQuery1->field(QStringLiteral("TZ")).asString()));
}

int TFrm_Health::SaveData()
{
    // With no patient, nothing is written and the result matches a success.
    if (key == 0)
        return 0;
    // The normalised measures are written back into the edits, so the page shows exactly what is
    // saved.
    Edit11->setText(stores::healthMeasure(Edit11->text()));
    Edit16->setText(stores::healthMeasure(Edit16->text()));
    stores::HealthProfile profile;
    profile.abo = ui::currentCode(ComboBox1);
    profile.rh = ui::currentCode(ComboBox2);
    for (QPlainTextEdit *memo : histories)
        profile.histories << memo->toPlainText();
    profile.height = Edit11->text();
    profile.weight = Edit16->text();
    return stores::saveHealthProfile(*ADOQuery1, key, ctx().UserInfo.orgid, profile);
}

void TFrm_Health::SpeedButton1Click()
{
    SaveData();
}

// ---- phrases ----------------------------------------------------------------------

bool TFrm_Health::eventFilter(QObject *watched, QEvent *event)
{
    // The loop checks each memo and its viewport. Mouse release is used so the press has already
    // placed the caret that Memo1Click reads.
    for (QPlainTextEdit *memo : histories) {
        if (watched == memo) {
            // Only a real entry lists the phrases: focus that comes back with the window (a
            // failure's box closed over the page) runs nothing again.
            if (fieldEntries.follow(memo, event) == ui::FieldEntries::Move::Entered)
                Memo1Enter(memo);
        } else if (watched == memo->viewport() && event->type() == QEvent::MouseButtonRelease)
            Memo1Click(memo);
        else if (watched == memo->viewport() && event->type() == QEvent::MouseButtonDblClick) {
            Memo1DblClick(memo);
            // Consumed, so the memo's own double-click word selection does not run once the editor
            // has closed.
            return true;
        }
    }
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            showCurrentPhrase();
    }
    // Every other event continues to its target as usual.
    return QWidget::eventFilter(watched, event);
}

void TFrm_Health::Memo1Enter(QPlainTextEdit *memo)
{
    const int kind = phraseKind(memo);
    // A memo without a kind closes the list and forgets the current memo, so a grid double click
    // and 添加字典 do nothing.
    if (kind <= 0) {
        current = nullptr;
        ADOQuery2->close();
        Memo13->clear();
        return;
    }
    current = memo;
    stores::openPhrases(*ADOQuery2, kind);
}

void TFrm_Health::showCurrentPhrase()
{
    // Does nothing when the list is closed or past its last row, so Memo13 keeps its previous
    // text.
    if (ADOQuery2->isOpen() && !ADOQuery2->eof())
        Memo13->setPlainText(ADOQuery2->field(QStringLiteral("note")).asString());
}

void TFrm_Health::DBGridEh1CellClick()
{
    showCurrentPhrase();
}

void TFrm_Health::DBGridEh1DblClick()
{
    if (!current || !ADOQuery2->isOpen() || ADOQuery2->isEmpty() || ADOQuery2->eof())
        return;
    const QString phrase = ADOQuery2->field(QStringLiteral("note")).asString();
    // Inserts nothing when the phrase already appears in the memo. An empty phrase is always
    // contained, so it is never inserted.
    if (current->toPlainText().contains(phrase))
        return;
    // Inserts at the memo's caret, replacing any selection, and keeps the rest of the text.
    current->textCursor().insertText(phrase);
}

bool TFrm_Health::askName(const QString &label, QString &text)
{
    const QString className = QStringLiteral("TFrmAddLB");
    // The dialog is found by class name in the form registry; without it a notice is shown and the
    // answer counts as a cancel.
    const FormFactory factory = findFormClass(className);
    if (!factory) {
        ui::ShowNotProvided(className);
        return false;
    }
    QWidget *dialog = factory(this);
    if (auto *caption = dialog->findChild<QLabel *>(QStringLiteral("Label1")))
        caption->setText(label);
    // Result 1 is taken as acceptance, and only then is the text read from the dialog's Memo1. The
    // text argument is left untouched otherwise.
    const bool ok = execRegisteredScreen(dialog, className) == 1;
    if (ok)
        if (QObject *memo = dialog->findChild<QObject *>(QStringLiteral("Memo1")))
            text = memo->property("plainText").toString();
    // The dialog is deleted on every path once it has been made.
    delete dialog;
    return ok;
}

void TFrm_Health::BitBtn1Click()
{
    if (!ADOQuery2->isOpen() || !current)
        return;
    const int kind = phraseKind(current);
    bool found = false;
    int category = 0;
    // A failed lookup stops before any dialog appears. Otherwise found tells whether this kind
    // already has a category.
    if (stores::findPhraseCategory(*ADOQuery1, kind, found, category) != 0)
        return;
    if (!found) {
        QString name;
        // Cancelling the category name also skips the phrase prompt. A successful add fills
        // category for addPhrase.
        if (!askName(QStringLiteral("分类名称："), name))
            return;
        if (stores::addPhraseCategory(*ADOQuery1, ctx().UserInfo.orgid, kind, name, category) != 0)
            return;
    }
    QString phrase;
    if (!askName(QStringLiteral("字典信息："), phrase))
        return;
    stores::addPhrase(*ADOQuery1, category, kind, phrase);
}

// ---- placeholders and the enlarge editor -------------------------------------------

void TFrm_Health::Memo1Click(QPlainTextEdit *memo)
{
    // A blank memo never opens the picker and leaves any visible picker as it is.
    if (memo->toPlainText().trimmed().isEmpty())
        return;
    const QString placeholder
        = placeholderAtCaret(memo->toPlainText(), memo->textCursor().position());
    if (!placeholder.isEmpty())
        ShowElementPicker(memo, placeholder);
    else if (elementPicker)
        elementPicker->hide();
}

void TFrm_Health::ShowElementPicker(QPlainTextEdit *memo, const QString &placeholder)
{
    // If the element lookup fails or finds no row, there is no picker and a visible one stays
    // open.
    if (stores::openDataElement(*ADOQuery1, placeholder) != 0 || ADOQuery1->isEmpty())
        return;
    const QString className = QStringLiteral("TfrmHealthSelect");
    // Made once and reused for later clicks. The Tool and frameless flags make it a floating,
    // borderless window.
    if (!elementPicker) {
        const FormFactory factory = findFormClass(className);
        if (!factory) {
            ui::ShowNotProvided(className);
            return;
        }
        elementPicker = factory(this);
        elementPicker->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    }
    elementPicker->setProperty("ElementKind", ADOQuery1->field("ElementCode").asString());
    elementPicker->setProperty("UnitList", ADOQuery1->field("vDeUnit").asString());
    elementPicker->setProperty("TargetControl", QVariant::fromValue<QObject *>(memo));
    elementPicker->setProperty("Placeholder", placeholder);
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    // The cursor is mapped into page coordinates, shifted, and mapped back to global. For example,
    // a cursor at page point (100,50) places the picker at (110,110).
    elementPicker->move(mapToGlobal(QPoint(mouse.x() + 10, mouse.y() + 60)));
    // Takes the memo's width and keeps its own height.
    elementPicker->resize(memo->width(), elementPicker->height());
    // The values of a list or text element, then the page of its kind.
    for (const char *slot : {"OpenElementValues", "FillElementValue"})
        if (elementPicker->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0)
            QMetaObject::invokeMethod(elementPicker, slot);
    elementPicker->show();
}

void TFrm_Health::Memo1DblClick(QPlainTextEdit *memo)
{
    const QString className = QStringLiteral("TfrmBig");
    const FormFactory factory = findFormClass(className);
    if (!factory) {
        ui::ShowNotProvided(className);
        return;
    }
    // The memo's text is copied in, and is copied back only on result 1 when the editor has a
    // Memo1. The editor is deleted either way.
    QWidget *editor = factory(this);
    QObject *text = editor->findChild<QObject *>(QStringLiteral("Memo1"));
    if (text)
        text->setProperty("plainText", memo->toPlainText());
    if (execRegisteredScreen(editor, className) == 1 && text)
        memo->setPlainText(text->property("plainText").toString());
    delete editor;
}

} // namespace htsys
