/*
 * Runs the dialog for choosing the version from which to download again. The grid shows ado_XZ
 * through one column, VER_NAME. The caller sets CatalogueTag and UseHilist after construction, so
 * the list is opened in FormShow, which runs on the first show. For catalogues listed per item
 * class, the dialog first shows the class drop-down and opens the list only in ComboBox1Change. OK
 * and Cancel end the dialog with 1 and 2, and the caller reads the current row through
 * chosenVersion.
 */
#include "catalogue/SctVer.h"

#include "ModuleContext.h"
#include "stores/CatalogueVersionStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

Tfrm_sct_ver::Tfrm_sct_ver(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_sct_ver"));
    setWindowTitle(QStringLiteral("数据下载版本号选择"));
    auto *layout = new QVBoxLayout(this);
    Label1 = makeLabel(this, "Label1", "诊疗项目类型：");
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    auto *kind = new QHBoxLayout;
    kind->addWidget(Label1);
    kind->addWidget(ComboBox1, 1);
    layout->addLayout(kind);
    Label2 = makeLabel(this, "Label2", "历史版本列表");
    layout->addWidget(Label2);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(DBGridEh1, 1);
    Label3 = makeLabel(this, "Label3",
                       "数据拉到最后，或者选择你想从哪个版本号开始重新下载后面所有的数据。");
    Label3->setWordWrap(true);
    layout->addWidget(Label3);
    BitBtn1 = makeButton(this, "BitBtn1", "确定");
    BitBtn2 = makeButton(this, "BitBtn2", "取消");
    BitBtn1->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // The item-class controls stay hidden unless FormShow finds that the catalogue lists its
    // versions per item class.
    Label1->setVisible(false);
    ComboBox1->setVisible(false);
    resize(340, 420);

    ado_XZ = new db::Query(nullptr, this);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_sct_ver::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_sct_ver::BitBtn2Click);
    connect(ComboBox1, qOverload<int>(&QComboBox::activated), this, &Tfrm_sct_ver::ComboBox1Change);
    FormCreate();
}

void Tfrm_sct_ver::FormCreate()
{
    // Only the connection and the column are set here. The query is opened later, once
    // CatalogueTag and UseHilist are known.
    ado_XZ->setConnection(ctx().MainConnection);
    ui::GridColumn version;
    version.fieldName = QStringLiteral("VER_NAME");
    version.title = QStringLiteral("版本号列表");
    version.width = 294;
    DBGridEh1->setColumns({version});
    DBGridEh1->setQuery(ado_XZ);
}

void Tfrm_sct_ver::showEvent(QShowEvent *event)
{
    // The flag limits FormShow to the first show. A second show keeps the list and the position
    // the operator left.
    if (!shown) {
        shown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void Tfrm_sct_ver::FormShow()
{
    if (db::CatalogueVersionStore::listsPerItemClass(CatalogueTag)) {
        // The service items list their versions per item class, chosen first.
        if (ComboBox1->count() == 0)
            ComboBox1->addItems(db::CatalogueVersionStore::itemClasses());
        // No class is preselected, and the list is closed. Until the operator picks a class,
        // chosenVersion therefore returns "0".
        ComboBox1->setCurrentIndex(-1);
        Label1->setVisible(true);
        ComboBox1->setVisible(true);
        ado_XZ->close();
        return;
    }
    db::CatalogueVersionStore(*ado_XZ, ctx().CatalogueSchema).open(CatalogueTag, UseHilist);
    // The merged catalogue goes on from its highest version; a catalogue table starts at
    // the first and the operator moves to the version wanted.
    if (UseHilist == 1) {
        // Places the current row on the highest version, so OK without any move takes the last
        // version.
        ado_XZ->last();
        ado_XZ->setRecNo(ado_XZ->recNo());
    }
}

void Tfrm_sct_ver::ComboBox1Change()
{
    db::CatalogueVersionStore(*ado_XZ, ctx().CatalogueSchema)
        .open(CatalogueTag, UseHilist, ComboBox1->currentText());
    // After a class is chosen, the current row is always the last version, whatever UseHilist is.
    ado_XZ->last();
    ado_XZ->setRecNo(ado_XZ->recNo());
}

QString Tfrm_sct_ver::chosenVersion() const
{
    // Covers both the list not yet opened (no class chosen) and an empty list.
    if (!ado_XZ->isOpen() || ado_XZ->isEmpty())
        return QStringLiteral("0");
    return ado_XZ->field(0).asString();
}

void Tfrm_sct_ver::BitBtn1Click()
{
    // The caller checks 1 for OK. Closing by the window frame or Esc ends the dialog with
    // QDialog::Rejected (0), not 2.
    done(1);
}

void Tfrm_sct_ver::BitBtn2Click()
{
    done(2);
}

} // namespace htsys
