// "分类": the name dialog of the phrase dictionaries: a category or phrase text, which may get
// a data element's name inserted at the caret ("插入数据元"). Its caller may set the caption,
// Label1 and Subject (named when the text is empty) and reads Memo1 after result 1.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace htsys {

class TFrmAddLB : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString Subject MEMBER Subject)
public:
    explicit TFrmAddLB(QWidget *parent = nullptr);

    QString Subject;
    QLabel *Label1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace htsys
