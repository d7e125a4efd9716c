/*
 * Reads and writes the XML form of a report template, and builds a default template from data
 * sets. parseTemplate expects a root "report" element whose children are "text", "parameters" or
 * "band" items, a band holding only "column" elements; any other element, or a column without a
 * field, stops parsing with an error that carries the line number, and the output is then left
 * untouched. writeTemplate emits the same elements in item order, and defaultTemplate gives a
 * parameters item followed by one band over the first data set that has columns.
 */
#include "ReportTemplate.h"

#include "folioprint.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace folio {

namespace {

bool readColumn(QXmlStreamReader &xml, TemplateItem &band)
{
    const QXmlStreamAttributes a = xml.attributes();
    TemplateColumn c;
    c.field = a.value(QLatin1String("field")).toString();
    c.title = a.value(QLatin1String("title")).toString();
    // A missing or non-numeric width reads as 0, which leaves the width to be chosen when the band
    // is laid out.
    c.width = a.value(QLatin1String("width")).toInt();
    c.align = a.value(QLatin1String("align")).toString();
    c.total = a.value(QLatin1String("total")).toString();
    if (c.field.isEmpty()) {
        xml.raiseError(QStringLiteral("column without field"));
        return false;
    }
    band.columns << c;
    // Consumes the rest of the column element, so the band's loop next sees the following sibling.
    xml.skipCurrentElement();
    return true;
}

} // namespace

bool parseTemplate(const QByteArray &text, ReportTemplate *out, QString *error)
{
    QXmlStreamReader xml(text);
    ReportTemplate report;
    // The first start element must be "report"; an empty or malformed document reports the
    // reader's error, anything else the generic text.
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("report")) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("not a report template");
        return false;
    }
    const QXmlStreamAttributes ra = xml.attributes();
    report.title = ra.value(QLatin1String("title")).toString();
    report.orientation = ra.value(QLatin1String("orientation")).toString();
    if (ra.hasAttribute(QLatin1String("fontSize")))
        report.fontSize = ra.value(QLatin1String("fontSize")).toDouble();
    // A missing, non-numeric or non-positive size becomes 10.
    if (report.fontSize <= 0)
        report.fontSize = 10;

    while (xml.readNextStartElement()) {
        TemplateItem item;
        const QXmlStreamAttributes a = xml.attributes();
        // Align defaults to "left" when absent, bold holds only for exactly "1", and a missing
        // fontSize reads as 0, so the painter uses the report's size.
        item.align = a.hasAttribute(QLatin1String("align"))
                         ? a.value(QLatin1String("align")).toString()
                         : QStringLiteral("left");
        item.bold = a.value(QLatin1String("bold")) == QLatin1String("1");
        item.fontSize = a.value(QLatin1String("fontSize")).toDouble();
        if (xml.name() == QLatin1String("text")) {
            item.kind = TemplateItem::Text;
            // Reads up to and including the end tag of the text element.
            item.text = xml.readElementText();
        } else if (xml.name() == QLatin1String("parameters")) {
            item.kind = TemplateItem::Parameters;
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("band")) {
            item.kind = TemplateItem::Band;
            item.dataSet = a.value(QLatin1String("dataset")).toString();
            // Without the attribute the item keeps its default label.
            if (a.hasAttribute(QLatin1String("totalLabel")))
                item.totalLabel = a.value(QLatin1String("totalLabel")).toString();
            // Ends at the band's end tag; a stray element or a column without a field breaks out
            // with the error set.
            while (xml.readNextStartElement()) {
                if (xml.name() != QLatin1String("column")) {
                    xml.raiseError(
                        QStringLiteral("unexpected element %1 in band").arg(xml.name().toString()));
                    break;
                }
                if (!readColumn(xml, item))
                    break;
            }
        } else {
            xml.raiseError(QStringLiteral("unexpected element %1").arg(xml.name().toString()));
        }
        // An item that raised an error is not added, and no further items are read.
        if (xml.hasError())
            break;
        report.items << item;
    }
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("%1 (line %2)").arg(xml.errorString()).arg(xml.lineNumber());
        return false;
    }
    *out = report;
    return true;
}

QByteArray writeTemplate(const ReportTemplate &report)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("report"));
    // The title and fontSize are always written, the orientation only when set, so reading back an
    // absent orientation gives the automatic choice again.
    xml.writeAttribute(QStringLiteral("title"), report.title);
    if (!report.orientation.isEmpty())
        xml.writeAttribute(QStringLiteral("orientation"), report.orientation);
    xml.writeAttribute(QStringLiteral("fontSize"), QString::number(report.fontSize));
    for (const TemplateItem &item : report.items) {
        switch (item.kind) {
        case TemplateItem::Text:
            xml.writeStartElement(QStringLiteral("text"));
            xml.writeAttribute(QStringLiteral("align"), item.align);
            if (item.bold)
                xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
            xml.writeCharacters(item.text);
            xml.writeEndElement();
            break;
        case TemplateItem::Parameters:
            xml.writeEmptyElement(QStringLiteral("parameters"));
            break;
        case TemplateItem::Band:
            xml.writeStartElement(QStringLiteral("band"));
            if (!item.dataSet.isEmpty())
                xml.writeAttribute(QStringLiteral("dataset"), item.dataSet);
            // Written even when empty, so the label read back is the one saved rather than the
            // default.
            xml.writeAttribute(QStringLiteral("totalLabel"), item.totalLabel);
            for (const TemplateColumn &c : item.columns) {
                xml.writeEmptyElement(QStringLiteral("column"));
                xml.writeAttribute(QStringLiteral("field"), c.field);
                xml.writeAttribute(QStringLiteral("title"), c.title);
                // A width of 0 is left out, and reading it back gives 0 again.
                if (c.width > 0)
                    xml.writeAttribute(QStringLiteral("width"), QString::number(c.width));
                if (!c.align.isEmpty())
                    xml.writeAttribute(QStringLiteral("align"), c.align);
                if (!c.total.isEmpty())
                    xml.writeAttribute(QStringLiteral("total"), c.total);
            }
            xml.writeEndElement();
            break;
        }
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

ReportTemplate defaultTemplate(const QString &title, const FolioDataSetList *dataSets)
{
    ReportTemplate report;
    report.title = title;
    TemplateItem parameters;
    parameters.kind = TemplateItem::Parameters;
    report.items << parameters;

    TemplateItem band;
    band.kind = TemplateItem::Band;
    // Only the first data set with at least one column is used, because of the break below; with
    // none, the band has no data set and no columns, and the painter skips it.
    for (int i = 0; dataSets && i < dataSets->count; ++i) {
        const FolioDataSet &ds = dataSets->items[i];
        if (ds.columnCount <= 0)
            continue;
        band.dataSet = QString::fromUtf8(ds.name);
        for (int c = 0; c < ds.columnCount; ++c) {
            const FolioColumn &col = ds.columns[c];
            if (!col.visible)
                continue;
            TemplateColumn tc;
            tc.field = QString::fromUtf8(col.name);
            // A column without a title is headed by its name.
            tc.title = QString::fromUtf8(col.title ? col.title : col.name);
            tc.width = col.width;
            band.columns << tc;
        }
        break;
    }
    report.items << band;
    return report;
}

} // namespace folio
