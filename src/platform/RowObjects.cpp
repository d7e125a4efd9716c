#include "RowObjects.h"

#include "ExactDecimal.h"

#include <QMetaType>

namespace htsys {

using nlohmann::ordered_json;

namespace {

bool isDecimalColumn(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

bool isDateColumn(int typeId)
{
    return typeId == QMetaType::QDate || typeId == QMetaType::QDateTime;
}

QString withDecimals(const QString &text, int decimals)
{
    Decimal value;
    // A value the exact reader cannot take (far beyond an amount) is sent as it is.
    if (!Decimal::parse(text.trimmed(), &value))
        return text;
    return value.rescaled(decimals).toString();
}

} // namespace

ordered_json rowTextObject(const db::Query &query, MemberNames names)
{
    ordered_json object = ordered_json::object();
    const QStringList fields = query.fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        const QString name
            = names == MemberNames::LowerCase ? fields.at(i).toLower() : fields.at(i);
        object[name.toStdString()] = query.field(i).asString().toStdString();
    }
    return object;
}

ordered_json reportRowObject(const db::Query &query, int decimals)
{
    ordered_json object = ordered_json::object();
    const QStringList fields = query.fieldNames();
    for (int i = 0; i < fields.size(); ++i) {
        const db::Field field = query.field(i);
        QString text = field.asString();
        if (text.trimmed().isEmpty())
            continue;
        const int type = query.fieldTypeId(i);
        if (isDecimalColumn(type))
            text = withDecimals(text, decimals);
        else if (isDateColumn(type))
            text = field.asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        object[fields.at(i).toStdString()] = text.toStdString();
    }
    return object;
}

void sendRowBatches(db::Query &query, int batchSize,
                    const std::function<ordered_json(const db::Query &)> &object,
                    const std::function<void(const ordered_json &)> &send)
{
    const int current = query.recNo();
    ordered_json batch = ordered_json::array();
    for (query.first(); !query.eof(); query.next()) {
        batch.push_back(object(query));
        if (int(batch.size()) == batchSize) {
            send(batch);
            batch = ordered_json::array();
        }
    }
    if (!batch.empty())
        send(batch);
    query.setRecNo(current);
}

} // namespace htsys
