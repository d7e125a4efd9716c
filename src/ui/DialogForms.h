// The module's own dialogs behind the dialog services: the message dialog, the
// wait form, the input box and the pick-a-row dialog. They register themselves
// as the implementations of Dialogs.h when the module loads; screens call the
// services, never these classes.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

// A message icon ("wring", "question", "error", "ok", "info") or button bitmap
// ("ok", "undo") by name; a null icon for any other name.
QIcon dialogIcon(const QString &name);
QIcon buttonBitmap(const QString &name);

// The message dialog: an icon, the text and one, two or no buttons.
class TFrmOK : public QDialog
{
    Q_OBJECT
public:
    explicit TFrmOK(QWidget *parent = nullptr);

    // Fills the dialog; kind 1 one button "确定[&Y]", kind 2 also "取消[&N]", other
    // kinds none (Esc closes it).
    void setMessage(const QString &text, const QString &caption, const QString &iconName, int kind);

    QLabel *Image1 = nullptr;
    QLabel *txt = nullptr;
    QList<QPushButton *> buttons() const { return made; }

public slots:
    void reject() override; // Esc and the close box give 2

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<QPushButton *> made;
    QWidget *buttonRow = nullptr;
};

// The floating wait form, created once and then shown and hidden.
class TFrmWait : public QWidget
{
    Q_OBJECT
public:
    explicit TFrmWait(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLabel *ani1 = nullptr;
    QFrame *Bevel1 = nullptr;
};

// The one-line input box.
class Tfrm_inputbox : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_inputbox(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void reject() override;
};

// Lets the operator pick a row of a query (fields id and mc).
class Tfrm_query_comm : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_query_comm(db::Query *query, QWidget *parent = nullptr);

    ui::DataGrid *DBGridEh1 = nullptr;
    QWidget *Panel1 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    db::Query *query;
};

// The wait form of the module, when it was created; hidden or shown.
TFrmWait *waitForm();

// Shows a screen's own modal dialog (className its class, for a responder that answers in
// its place after filling it in) and returns its result.
int execScreenDialog(QDialog *dialog, const QString &className);
// Runs a screen found in the form registry modally and returns its result: a dialog through
// execScreenDialog, another screen through its invokable "int ShowModal()"; a screen with
// neither gives 0.
int execRegisteredScreen(QWidget *screen, const QString &className);

} // namespace htsys
