// The diagnoses of the record editor: the search box above the list shows the diagnosis
// catalogue on the first page, filtered as the doctor types; a double-click or Enter adds the
// chosen diagnosis once; the buttons beside the list move or remove one.
#include "records/BingLi.h"

#include "DbSession.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "stores/DiagnosisCatalogueStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The local store's subset is replaced by its full catalogue below this many rows, the
// host's below the second.
constexpr int LocalSubsetMinimum = 10;
constexpr int HostSubsetMinimum = 50;

// The key code of the keyboard's key as the system numbers it (letters and digits as their
// upper-case characters, the keypad's digits 96 to 105, F1 to F11 112 to 122); 0 for others.
int systemKeyCode(const QKeyEvent *key)
{
    const int k = key->key();
    const bool keypad = key->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_0 && k <= Qt::Key_9)
        return keypad ? 96 + (k - Qt::Key_0) : k;
    if (k >= Qt::Key_A && k <= Qt::Key_Z)
        return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F11)
        return 112 + (k - Qt::Key_F1);
    if (keypad) {
        switch (k) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        case Qt::Key_Period:
            return 110;
        case Qt::Key_Slash:
            return 111;
        default:
            break;
        }
    }
    return 0;
}

bool isEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Only the Chinese-named columns are shown: a field name beginning with a character from
// "A" to "z" (the search column among them) is hidden.
void hideLatinColumns(ui::DataGrid *grid)
{
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString name = grid->column(c).fieldName;
        if (!name.isEmpty() && name[0].unicode() >= 'A' && name[0].unicode() <= 'z')
            grid->column(c).visible = false;
    }
    grid->applyColumns();
}

bool listed(const db::Query *list)
{
    return list && list->isOpen() && !list->isEmpty();
}

} // namespace

void TFrmBingLi::buildDiagnosisPage()
{
    QWidget *sheet = ui::addSheet(PageControl2, s("TabSheet7"), s("诊断"));
    auto *layout = new QVBoxLayout(sheet);
    Panel16 = new QWidget(sheet);
    Panel16->setObjectName(s("Panel16"));
    auto *panel = new QVBoxLayout(Panel16);
    panel->setContentsMargins(0, 0, 0, 0);
    DBGridEh2 = new ui::DataGrid(Panel16);
    DBGridEh2->setObjectName(s("DBGridEh2"));
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    panel->addWidget(DBGridEh2);
    layout->addWidget(Panel16);
    DBGridEh2->installEventFilter(this);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &TFrmBingLi::DBGridEh2DblClick);
    connect(DBGridEh2, &ui::DataGrid::columnsReset, this, [this] { hideLatinColumns(DBGridEh2); });
}

void TFrmBingLi::Edit6Enter()
{
    Edit6->setStyleSheet(s("background: yellow;"));
    // The list of diagnoses below the box stays in sight while the doctor searches.
    ScrollBox1->ensureWidgetVisible(Panel18);
    ShowPage(0);
    if (VisitKind >= 0 && VisitKind <= 7) {
        // The local store first, its full catalogue when the subset is small.
        if (!ado_yb->isOpen() && ctx().SqliteConnection) {
            ado_yb->setConnection(ctx().SqliteConnection);
            if (db::openLocalDiagnoses(*ado_yb, db::DiagnosisCatalogue::Subset) != 0
                || ado_yb->recordCount() < LocalSubsetMinimum)
                db::openLocalDiagnoses(*ado_yb, db::DiagnosisCatalogue::Full);
        }
        // Then the host, when the store gave nothing or a search left nothing to show.
        const bool nothingShown = DBGridEh2->query() == ado_yb && DBGridEh2->visibleRowCount() == 0;
        if (!listed(ado_yb) || nothingShown) {
            ado_yb->setConnection(ctx().MainConnection);
            if (db::openHostDiagnoses(*ado_yb, db::DiagnosisCatalogue::Subset, dbSession().DbKind)
                    != 0
                || ado_yb->recordCount() < HostSubsetMinimum)
                db::openHostDiagnoses(*ado_yb, db::DiagnosisCatalogue::Full, dbSession().DbKind);
        }
        if (DBGridEh2->query() != ado_yb) {
            DBGridEh2->setQuery(ado_yb);
            hideLatinColumns(DBGridEh2);
        }
    } else if (VisitKind == 10) {
        if (!ado_syb->isOpen())
            ado_syb->setConnection(ctx().MainConnection);
        if (DBGridEh2->query() != ado_syb) {
            DBGridEh2->setQuery(ado_syb);
            hideLatinColumns(DBGridEh2);
        }
    }
}

void TFrmBingLi::Edit6Change()
{
    if (shownPage != 0)
        ShowPage(0);
    db::Query *list = DBGridEh2->query();
    if (!list)
        return;
    ui::FrozenGrid frozen(DBGridEh2);
    const QString text = Edit6->text();
    const int search = list->fieldIndex(s("CXM"));
    if (text.trimmed().isEmpty() || search < 0) {
        DBGridEh2->setRowFilter({});
    } else {
        DBGridEh2->setRowFilter([text, search](const db::Query &q, int row) {
            return q.valueAt(row, search).toString().contains(text, Qt::CaseInsensitive);
        });
        fitDiagnosisColumns();
    }
    // The list stands on the first row shown.
    if (DBGridEh2->visibleRowCount() > 0)
        list->setRecNo(DBGridEh2->sourceRow(0));
}

void TFrmBingLi::fitDiagnosisColumns()
{
    const db::Query *list = DBGridEh2->query();
    for (int c = 0; c < DBGridEh2->columnCount(); ++c) {
        if (!DBGridEh2->column(c).visible)
            continue;
        const QString field = DBGridEh2->column(c).fieldName;
        int bytes = records::gbkByteLength(field);
        const int column = list->fieldIndex(field);
        const int rows = qMin(12, DBGridEh2->visibleRowCount());
        for (int r = 0; r < rows; ++r)
            bytes = qMax(bytes,
                         records::gbkByteLength(
                             list->valueAt(DBGridEh2->sourceRow(r), column).toString().trimmed()));
        DBGridEh2->setColumnWidth(c, (bytes + (rows > 0 ? 3 : 0)) * 8);
    }
}

bool TFrmBingLi::Edit6KeyDown(QKeyEvent *key)
{
    db::Query *list = DBGridEh2->query();
    if (isEnter(key)) {
        if (!Edit6->text().trimmed().isEmpty() && listed(list))
            pickDiagnosis();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        Edit6->clear();
        Panel16->hide();
        Edit6->setFocus();
        return true;
    }
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && listed(list)) {
        DBGridEh2->setFocus();
        const int shown = DBGridEh2->viewRowOf(list->recNo());
        if (shown + 1 < DBGridEh2->visibleRowCount())
            list->setRecNo(DBGridEh2->sourceRow(shown + 1));
        return true;
    }
    return false;
}

bool TFrmBingLi::DBGridEh2KeyDown(QKeyEvent *key)
{
    if (isEnter(key)) {
        DBGridEh2DblClick();
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        Edit6->setFocus();
        return true;
    }
    // Typing in the list goes on in the search box.
    const int code = systemKeyCode(key);
    if (code >= 48 && code <= 122) {
        Edit6->setFocus();
        Edit6->setText(Edit6->text() + QChar(code));
        Edit6->setCursorPosition(int(Edit6->text().size()));
        return true;
    }
    return false;
}

void TFrmBingLi::DBGridEh2DblClick()
{
    pickDiagnosis();
}

void TFrmBingLi::pickDiagnosis()
{
    db::Query *list = DBGridEh2->query();
    if (!listed(list) || list->eof())
        return;
    const QString code = list->hasField(s("疾病编码")) ? list->field(s("疾病编码")).asString()
                                                       : list->field(s("疾病国家编码")).asString();
    const QString name = list->field(s("疾病名称")).asString();
    if (!hasDiagnosis(code))
        addDiagnosis(code, name, name);
    Edit6->clear();
    Edit6->setFocus();
}

void TFrmBingLi::SpeedButton3Click()
{
    const int row = ListBox1->currentRow();
    if (row <= 0)
        return;
    ListBox1->insertItem(row - 1, ListBox1->takeItem(row));
    ListBox1->setCurrentRow(row - 1);
}

void TFrmBingLi::SpeedButton11Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0 || row >= ListBox1->count() - 1)
        return;
    ListBox1->insertItem(row + 1, ListBox1->takeItem(row));
    ListBox1->setCurrentRow(row + 1);
}

void TFrmBingLi::SpeedButton15Click()
{
    const int row = ListBox1->currentRow();
    if (row < 0)
        return;
    delete ListBox1->takeItem(row);
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(qMin(row, ListBox1->count() - 1));
    else
        ListBox1->setCurrentRow(-1);
}

} // namespace htsys
