// The price adjustment dialog "调价" of one goods: its retail and member price and sales
// commission, with a note that goes into the price history.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace htsys {

class Tfrm_tiaojiage : public QDialog
{
    Q_OBJECT
public:
    explicit Tfrm_tiaojiage(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr,
              *Edit5 = nullptr, *Edit6 = nullptr, *Edit12 = nullptr;
    QLineEdit *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit13 = nullptr;
    QLineEdit *Edit10 = nullptr, *Edit11 = nullptr; // the old retail and member prices
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace htsys
