// "待确认的请求": the requests that booked something at the platform and whose outcome is not
// known (no answer, a cut answer, or accepted but not recorded here), as the record of requests
// in flight keeps them for every workstation. The operator settles each once: booked at the
// platform (what follows success is written) or not booked (it may be sent again), once its
// request is no longer being sent.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace htsys {

class TfrmPendingRequests : public QDialog
{
    Q_OBJECT
public:
    // The open records of the given transactions (every one when empty).
    explicit TfrmPendingRequests(const QStringList &transactions, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QTableWidget *Grid1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // 平台已办理
    QPushButton *BitBtn2 = nullptr; // 平台未办理
    QPushButton *BitBtn3 = nullptr; // 关闭

    int rowCount() const;
    // False when the records could not be read (the database's error was shown).
    bool isReadable() const { return readable; }
    // Reads the open records again.
    void reload();

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

private:
    void settleCurrent(bool booked);

    QStringList transactions;
    QList<qint64> ids;
    QStringList stillSending; // as listed: why it cannot be settled yet, or nothing
    bool readable = false;
};

// Shows the list when records of the transactions are open; the number of them (0: nothing
// shown, -1: the records could not be read).
int ShowPendingRequests(const QStringList &transactions, QWidget *parent = nullptr);
// The same, saying so when none is open.
int OpenPendingRequests(const QStringList &transactions, QWidget *parent = nullptr);

// The button "待确认的请求" of a screen that books: it opens the list of the screen's
// transactions; afterSettling runs once the list was shown (settling may change the screen's
// rows).
QPushButton *makePendingRequestsButton(QWidget *parent, const QString &name,
                                       const QStringList &transactions,
                                       std::function<void()> afterSettling = {});

} // namespace htsys
