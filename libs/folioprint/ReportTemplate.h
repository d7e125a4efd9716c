// The report template: a small XML file under the ".fr3" name the screens use.
//
//   <report title="[unitname]门诊费用" orientation="portrait|landscape" fontSize="10">
//     <text align="left|center|right" bold="1" fontSize="10">日期：[RQ]</text>
//     <parameters/>                        every parameter with a value, "name：value"
//     <band dataset="ADOQuery1" totalLabel="合计">
//       <column field="xm" title="姓名" width="10" align="left"/>
//       <column field="je" title="金额" width="8" total="sum|count"/>
//     </band>
//   </report>
//
// "[name]" in titles and texts stands for the value of the parameter line of that
// name, "[dataset.field]" for that field of the data set's first row (a settlement's
// head on an invoice). A band without columns lists every visible column of its data set; a band
// without a data set takes the first data set that has columns.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct FolioDataSetList;

namespace folio {

struct TemplateColumn
{
    QString field;
    QString title;
    int width = 0; // relative width in characters; 0: from the data set
    QString align; // "left", "center", "right"; empty: numbers right, texts left
    QString total; // "sum", "count" or empty
};

struct TemplateItem
{
    enum Kind { Text, Parameters, Band };
    Kind kind = Text;
    QString text;
    QString align = QStringLiteral("left");
    bool bold = false;
    double fontSize = 0; // 0: the report's
    QString dataSet;
    QString totalLabel = QStringLiteral("合计");
    QList<TemplateColumn> columns;
};

struct ReportTemplate
{
    QString title;
    QString orientation; // "portrait", "landscape"; empty: by the width of the table
    double fontSize = 10;
    QList<TemplateItem> items;
};

// False with the reason when the text is not a report template.
bool parseTemplate(const QByteArray &xml, ReportTemplate *out, QString *error);
QByteArray writeTemplate(const ReportTemplate &report);
// The layout used without a template: the title, the parameters and every visible
// column of the first data set that has columns.
ReportTemplate defaultTemplate(const QString &title, const FolioDataSetList *dataSets);

} // namespace folio
