// Paints a report (template, data sets, parameters) page by page on a printer,
// a PDF file or a print preview.
#pragma once

#include "ReportTemplate.h"

#include <QList>
#include <QString>
#include <utility>

class QPrinter;
struct FolioDataSetList;
struct FolioParamList;

namespace folio {

// The parameter lines "name >>> value" as names and plain values (quotes removed).
QList<std::pair<QString, QString>> parseParameters(const FolioParamList *params);

// A total of decimal texts, kept exactly (no binary floating point).
class DecimalSum
{
public:
    // False (and nothing added) when the text is not a decimal number.
    bool add(const QString &text);
    QString toString() const;

private:
    qint64 units = 0;
    int scale = 0;
};

class ReportPainter
{
public:
    ReportPainter(const ReportTemplate &report, const FolioDataSetList *dataSets,
                  const QList<std::pair<QString, QString>> &parameters);
    // True when the report wants the page turned (wide tables).
    bool landscape() const;
    // Paints every page; false when the printer could not be painted on.
    bool paint(QPrinter *printer) const;
    // The text with "[name]" replaced by the parameters' values, and "[dataset.field]" by
    // the field of the data set's first row.
    QString substitute(const QString &text) const;

private:
    ReportTemplate report;
    const FolioDataSetList *dataSets;
    QList<std::pair<QString, QString>> parameters;
};

} // namespace folio
