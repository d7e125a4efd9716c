// "放大": one record text in a large window, for writing at length. Its caller puts the text
// into Memo1, shows it modally and on result 1 takes Memo1's text back. A click inside a
// data-element placeholder opens the element picker as in the record editor.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace htsys {

class TfrmBig : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBig(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr;

public slots:
    void Memo1Click();
    void BitBtn1Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace htsys
