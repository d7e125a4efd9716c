// The base forms of the screens: Tf_base (help key, caption translation, closes
// its queries, frees itself when closed) and TfrmBase (the record-keeping screen
// with its toolbar, operator rights, unsaved-change tracking and the exit that
// tells the host an embedded screen is gone).
//
// A derived screen builds its widgets in its constructor and ends it with
// FormCreate() (its own override calls the base's first); FormShow() runs when the
// screen is first shown. If a constructor does not call FormCreate(), the first
// show does. Forms free themselves when closed (Qt::WA_DeleteOnClose); a screen
// that its opener frees clears that attribute.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QEventLoop;
class QLabel;
class QToolButton;

namespace htsys {

namespace db {
class Query;
}

// "config.ini" [language] language.
QString configuredLanguage();
// The form's Name: its objectName, or its class name without namespace and the
// leading "T" when it has none.
QString formName(const QWidget *form);
// Replaces the captions of the form's labels, check boxes, buttons, group boxes,
// panels and tool buttons (key form$control) and its grids' column titles (key
// form$grid$index) by those of "<language>.ini", section the form's name. A key the
// file lacks keeps the caption.
void TranslateFormCaptions(QWidget *form, const QString &language);

// The help topic of a key from "Help/help.ini" [Apothecia]; an empty value or a key
// not yet listed gives "" (a missing key is added with an empty value).
QString LookupHelpTopic(const QString &helpKey);
// Opens the topic's help file with the desktop's viewer; false when there is no topic.
bool OpenHelpTopic(const QString &helpKey);

class Tf_base : public QWidget
{
    Q_OBJECT
    // Read by openers that run a registered form modally without knowing its class.
    Q_PROPERTY(int ModalResult MEMBER ModalResult)
public:
    explicit Tf_base(QWidget *parent = nullptr);
    ~Tf_base() override;

    virtual QString GetHelpKey() const;
    virtual void ShowHelpMissing();
    // Opens the form's help topic, or says that there is none.
    void ShowHelp();

    QString language() const { return languageName; }
    bool isCreated() const { return created; }

    // The result a modal run ended with (closeWith); 0 while it runs or after a plain close.
    int ModalResult = 0;

    // The screen holding this one embedded has closed: this one goes with it without a close
    // of its own, so what the operator should hear of its end is said now.
    virtual void HolderClosing() {}

public slots:
    virtual void FormCreate();
    virtual void FormShow();
    virtual void FormClose();
    virtual void FormDestroy();

protected:
    // Whether the form may close (the close confirmation of derived forms).
    virtual bool FormCloseQuery();
    // Shows the form application-modal and returns when it closes, with ModalResult (a form
    // that frees itself when closed must not be run so).
    int runModal();
    // Closes the form with a result.
    void closeWith(int result);
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QAction *helpAction = nullptr;

private:
    QString languageName;
    bool created = false;
    bool shownOnce = false;
    bool destroyed = false;
    QEventLoop *modalLoop = nullptr;
};

class TfrmBase : public Tf_base
{
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *parent = nullptr);

    virtual QString GetFormKey() const;

    // The operator's rights: character n ("0"/"1") grants the right of button n of
    // the rights table (新建, 查询, 作废, 保存, 审核, 结案, 打印, 设计).
    QString rights() const { return rightsString; }
    void setRights(const QString &rights);
    // Whether right n (1 to 8) is granted, as the click checks it.
    bool hasRight(int n) const;

    // The record key of the screen (cleared on creation and by "新建").
    QString recordKey;

    // Unsaved changes: "保存" visible and enabled.
    bool isModified() const;
    // Marks unsaved changes (enables "保存" when it is visible).
    void setModified();
    // Connects a control's change signal to the unsaved-change tracking (done for
    // every edit, combo box, date edit, check box and radio button at FormCreate;
    // call it for controls made later).
    void trackChanges(QWidget *control);

    QWidget *CoolBar1 = nullptr;
    QWidget *ToolBar1 = nullptr;
    QToolButton *ToolButton1 = nullptr;  // 新建
    QToolButton *ToolButton2 = nullptr;  // 保存
    QToolButton *ToolButton13 = nullptr; // 刷新
    QToolButton *ToolButton12 = nullptr; // 引用
    QToolButton *ToolButton3 = nullptr;  // 作废
    QToolButton *ToolButton4 = nullptr;  // 审核
    QToolButton *ToolButton5 = nullptr;  // 导出
    QToolButton *ToolButton6 = nullptr;  // 结案
    QToolButton *ToolButton7 = nullptr;  // 查询
    QToolButton *ToolButton8 = nullptr;  // 打印
    QToolButton *ToolButton9 = nullptr;  // 设计
    QToolButton *ToolButton10 = nullptr; // 帮助
    QToolButton *ToolButton11 = nullptr; // 退出
    QLabel *Panel1 = nullptr;
    db::Query *QTemp = nullptr;

public slots:
    void FormCreate() override;
    void FormShow() override;

    // The toolbar handlers. A derived screen overrides them, calls the base first and
    // stops when it returns false (right missing or the operator declined).
    // ToolButton2Click returns whether the save succeeded: "保存" is disabled only then.
    virtual bool ToolButton1Click();
    virtual bool ToolButton2Click();
    virtual bool ToolButton3Click();
    virtual bool ToolButton4Click();
    virtual bool ToolButton5Click();
    virtual bool ToolButton6Click();
    virtual bool ToolButton7Click();
    virtual bool ToolButton8Click();
    virtual bool ToolButton9Click();
    virtual bool ToolButton10Click();
    virtual bool ToolButton11Click();
    virtual bool ToolButton12Click();
    virtual bool ToolButton13Click();

protected:
    bool FormCloseQuery() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Shows "无权限！" and returns false when right n is missing.
    bool checkRight(int n);
    void applyRightsVisibility();
    void readRights();
    void setupControls();
    void exitScreen();

    QString rightsString = QStringLiteral("11111111");
};

} // namespace htsys
