/*
 * Drives the self-pay exchange through CallProvincialDll, whose reply string goes in holding the
 * provincial header and comes back holding the gateway's text. A download requests the file,
 * decodes it, cuts it into padded value lists and leaves the merge to SelfPayStore. An upload
 * reads the visit, recipes, department, doctor and charge items through the caller's one query,
 * builds positional fields, refuses any text holding a separator, and only then sends 3410, the
 * 3420 batches and 3430 through send. A writer registered under the closing's kind marks visits
 * named by a booked record's ids.
 */
#include "transactions/SelfPayExchange.h"

#include "Dialogs.h"
#include "Gbk.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "stores/MarkedRows.h"
#include "stores/SelfPayStore.h"

#include <QFile>

namespace htsys {

using nlohmann::ordered_json;

namespace {

const QString Prompt = QStringLiteral("提示");
// What settling a closing as booked writes: the visit's mark.
const QString CloseKind = QStringLiteral("gw-selfpay-close");
// The gateway's answer to a visit it holds already, which counts as accepted.
const QString AlreadyHeld = QStringLiteral("业务表中已经存在相同业务记录");

// The reply buffer's starting text: provincialHeader filled with the work number and operator name
// from the context.
QString header(const QString &transaction)
{
    const ModuleContext &c = ctx();
    return provincialHeader(transaction, c.WorkNo, c.OperatorName);
}

QString compactTime(const QDateTime &time)
{
    // An invalid time gives a null string, so the field is sent empty; a valid one becomes
    // fourteen digits.
    return time.isValid() ? time.toString(QStringLiteral("yyyyMMddHHmmss")) : QString();
}

void error(const QString &text)
{
    ShowMessageBox(text, Prompt, QStringLiteral("error"), 1);
}

// One message of a visit, recorded in flight; the closing marks the visit in the transaction
// that closes its record (mark gives 0 when marked).
int send(db::Query &query, const QString &transaction, const QString &data, const QString &id,
         QString &reply, const std::function<int()> &mark = {})
{
    // Only a closing carries CloseKind, which decides the writer that later applies the item; the
    // id list holds the single message id.
    BookedItem item = batchItem(mark ? CloseKind : QStringLiteral("gw-selfpay"),
                                QStringLiteral("自费病人上传%1 %2").arg(transaction, id), {id});
    RequestRecord record(transaction, std::move(item),
                         mark ? RequestRecord::Follow::ByCaller : RequestRecord::Follow::Nothing);
    // reply enters holding the header and leaves holding the gateway's text, which callers search
    // and show.
    reply = header(transaction);
    const int result = CallProvincialDll(data, reply, GatewaySlot);
    // A message held by an earlier one, or whose outcome is unknown, is said: the visit waits
    // for the operator's confirmation.
    if (result != 0 && (record.held() || record.state() == RequestRecord::State::Open)) {
        ShowMessageBox(reply, Prompt, QStringLiteral("wring"), 1);
        return PlatformRequestWaiting;
    }
    // A failure that is neither held nor open, or any message without a mark, ends here with the
    // gateway's code.
    if (result != 0 || !mark)
        return result;
    int marked = 0;
    // mark runs first and closeAccepted only when it returned 0, so a failed mark never closes the
    // record as accepted; marked keeps mark's code to choose the message below and stays 0 when
    // the failure came from closeAccepted or the transaction itself.
    if (Idb::instance().InTransaction(
            query, [&] { return (marked = mark()) == 0 && record.closeAccepted(query) == 0; })
        != 0) {
        // The gateway holds the visit: the operator learns why it stays unmarked and waiting.
        if (marked == stores::NothingMarked) {
            record.keepUnrecorded(QStringLiteral("省医保网关已接收，但本地已没有该就诊"));
            reply = QStringLiteral("省医保网关已接收该就诊的结束，但本地已没有该就诊（已被删除），"
                                   "上传标志无处写入。该请求已记为待确认，不会再次发送；请在"
                                   "“待确认的请求”中确认为平台已办理以关闭该记录。");
        } else {
            record.keepUnrecorded(QStringLiteral("省医保网关已接收，但本地上传标志未能保存"));
            reply = QStringLiteral("省医保网关已接收该就诊的结束，但本地上传标志未能保存。")
                    + waitingForConfirmationText(true);
        }
        ShowMessageBox(reply, Prompt, QStringLiteral("error"), 1);
        return -1;
    }
    return 0;
}

// Runs during static initialisation, registering under CloseKind the writer that marks the visits
// named in a booked item's ids; the bool exists only to run the lambda.
[[maybe_unused]] const bool writer = [] {
    registerBookedWriter(CloseKind, [](db::Query &query, const db::RequestRecordRow &,
                                       const ordered_json &data, const PlatformReply &) {
        // Data without an ids array counts as nothing to write and gives 0.
        const auto ids = data.is_object() ? data.find("ids") : data.end();
        if (!data.is_object() || ids == data.end() || !ids->is_array())
            return 0;
        // A visit whose rows are gone has nothing to mark; the others are marked all the same.
        int outcome = 0;
        for (const ordered_json &id : *ids) {
            // The id is invoice|visit.
            const QString invoice
                = QString::fromStdString(id.get<std::string>()).section(QLatin1Char('|'), 0, 0);
            // Each id is cut at its first '|', so the invoice|visit id built by UploadSelfPayVisit
            // yields its invoice; e.g. an id A1|77 marks invoice A1.
            const int marked = db::SelfPayStore(query).markUploaded(invoice);
            // NothingMarked is remembered while the loop goes on, so the result is NothingMarked
            // when any visit was gone and 0 when all were marked; any other failure returns at
            // once.
            if (marked == stores::NothingMarked)
                outcome = marked;
            else if (marked != 0)
                return marked;
        }
        return outcome;
    });
    return true;
}();

QString fieldText(const db::Query &q, const char *name)
{
    return q.field(QString::fromUtf8(name)).asString();
}

// A field of a message: the name a refusal gives it (none for a fixed value) and its text.
using Field = std::pair<QString, QString>;
using Fields = QList<Field>;

QString joined(const Fields &fields)
{
    // Names are dropped because the gateway reads fields by position; e.g. the values "A" and ""
    // give "A|".
    QStringList values;
    for (const Field &f : fields)
        values << f.second;
    return values.join(QLatin1Char('|'));
}

// The first field holding a gateway separator, named with its text ("医生姓名“王|五”");
// a null text when none does.
QString fieldWithSeparator(const Fields &fields)
{
    for (const auto &[name, value] : fields)
        if (holdsGatewaySeparator(value))
            return QStringLiteral("%1“%2”").arg(name, value);
    return QString();
}

} // namespace

SelfPayFileReply parseSelfPayFileReply(const QString &reply)
{
    // E.g. "12|f.txt" gives count 12 and file "f.txt"; a reply without '|' leaves the file empty,
    // since value() returns an empty string past the end.
    const QStringList pieces = reply.split(QLatin1Char('|'));
    SelfPayFileReply r;
    bool ok = false;
    r.count = pieces.value(0).trimmed().toInt(&ok);
    if (!ok)
        r.count = 0;
    r.file = pieces.value(1).trimmed();
    return r;
}

QStringList selfPayLineValues(QString line)
{
    line.remove(QLatin1Char('"'));
    line.remove(QLatin1Char('`'));
    QStringList values = line.split(QLatin1Char('\t'));
    while (values.size() < db::SelfPayColumns)
        values << QString();
    return values;
}

QDate proposedDownloadDay(db::Query &query, const QString &kind)
{
    QDate day;
    bool found = false;
    // A failed lookup and a kind never downloaded both fall back to today.
    if (db::SelfPayStore(query).lastDownloadDay(kind, day, found) == 0 && found)
        return day;
    return QDate::currentDate();
}

int RequestSelfPayFile(const QString &kind, const QDate &since, QString &fileName)
{
    // The data is the kind and the day as yyyy-MM-dd, each followed by '|'.
    fileName = header(QStringLiteral("1000"));
    const int result = CallProvincialDll(
        kind + QLatin1Char('|') + since.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('|'),
        fileName, GatewaySlot);
    // On failure fileName keeps the gateway's text.
    if (result != 0)
        return -1;
    const SelfPayFileReply reply = parseSelfPayFileReply(fileName);
    fileName = reply.file;
    return reply.count;
}

int DownloadSelfPay(db::Query &query, const QDate &since,
                    const std::function<void(int done, int total)> &progress)
{
    QString fileName;
    const int count = RequestSelfPayFile(SelfPayKind, since, fileName);
    QFile file(fileName);
    // A count of 0 or -1, an empty name or an unreadable file ends with a box and returns 0, so a
    // gateway failure looks like an empty download to the caller.
    if (count <= 0 || fileName.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(count > 0 ? QStringLiteral("没有下载到数据：无法读取文件") + fileName
                                 : QStringLiteral("没有下载到数据"),
                       QStringLiteral("错误"), QStringLiteral("error"), 1);
        return 0;
    }
    // The gateway writes its file in the system's Chinese code page.
    const QString text = gbk::decode(file.readAll());
    QVector<QStringList> lines;
    // Lines are cut at LF with a trailing CR dropped, so CRLF and LF files read alike; blank lines
    // are skipped and left out of the total.
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        lines << selfPayLineValues(line);
    }
    // Progress is reported only before and after the import, never per line.
    if (progress)
        progress(0, int(lines.size()));
    db::SelfPayImport merged;
    // A store failure returns -1 without a box here.
    if (db::SelfPayStore(query).importVisits(lines, SelfPayKind, merged) != 0)
        return -1;
    if (progress)
        progress(int(lines.size()), int(lines.size()));
    if (merged.withoutInvoice > 0)
        ShowMessageBox(QStringLiteral("有%1条自费病人信息没有发票号，未导入；下载日期未更新，"
                                      "下次仍从本次的开始日期下载。")
                           .arg(merged.withoutInvoice),
                       Prompt, QStringLiteral("wring"), 1);
    return merged.added;
}

QStringList selfPayLineMessages(const QStringList &lines)
{
    QStringList messages;
    QString data;
    // A message closes after indices 30, 60, 90 and on, where i % 30 is 0, with 0 excluded: 61
    // lines give 31 and 30, 62 lines add a third message of one line, and no lines give no
    // message.
    for (int i = 0; i < lines.size(); ++i) {
        data += lines.at(i) + QLatin1Char('$');
        if (i != 0 && i % (SelfPayFirstBatchLines - 1) == 0) {
            messages << data;
            data.clear();
        }
    }
    if (!data.isEmpty())
        messages << data;
    return messages;
}

int UploadSelfPayVisit(db::Query &query, const SelfPayVisit &visit)
{
    db::SelfPayStore store(query);
    QString visitId;
    bool found = false;
    if (store.findSaleVisit(visit.invoice, visitId, found) != 0)
        return -1;
    if (!found) {
        error(QStringLiteral("发票号码不存在！"));
        return -1;
    }
    QDateTime visitTime;
    if (store.visitTime(visitId, visitTime) != 0 || store.openRecipes(visitId) != 0)
        return -1;
    QString recipeTime, note;
    int doctorId = 0, departmentId = 0;
    // Only the first recipe row supplies the recipe time, diagnosis note and doctor and department
    // ids; with no recipe row the note stays empty and the visit stops at the missing diagnosis.
    if (!query.isEmpty()) {
        query.first();
        recipeTime = compactTime(query.field(QStringLiteral("chufangrq")).value().toDateTime());
        note = fieldText(query, "note");
        doctorId = query.field(QStringLiteral("YiShengBM")).value().toInt();
        departmentId = query.field(QStringLiteral("KeShiBM")).value().toInt();
    }
    // The note holds diagnoses as code,name separated by ';'; e.g. "A1,x;" gives one diagnosis,
    // code A1 and name x.
    QStringList diagnoses = note.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (diagnoses.isEmpty()) {
        error(QStringLiteral("诊断未录入！"));
        return -1;
    }
    // Padding with "," gives each missing diagnosis an empty code and name, so all fifteen slots
    // exist; diagnoses past the fifteenth are not sent.
    while (diagnoses.size() < 15)
        diagnoses << QStringLiteral(",");

    if (store.openDepartment(departmentId) != 0)
        return -1;
    if (query.isEmpty()) {
        error(QStringLiteral("医生科室编码没维护，请到科室维护里先维护 ！"));
        return -1;
    }
    // Each open replaces the query's rows, so the department's values are read before the doctor
    // is opened.
    query.first();
    const QString departmentCode = fieldText(query, "postcode");
    const QString departmentName = fieldText(query, "uname");
    if (store.openDoctor(doctorId) != 0)
        return -1;
    if (query.isEmpty()) {
        error(QStringLiteral("医生编码没维护，请到员工档案先维护 ！"));
        return -1;
    }
    query.first();
    const QString doctorCode = fieldText(query, "school");
    const QString doctorName = fieldText(query, "pname");
    query.close();
    const QString operatorName = ctx().OperatorName;

    // 3410: the visit, each field with the name a refusal gives it.
    Fields visitFields{
        {QStringLiteral("就诊号"), visitId},
        {QStringLiteral("医疗类别"), visit.medicalCategory},
        {QStringLiteral("就诊时间"), compactTime(visitTime)},
        {QStringLiteral("就诊时间"), compactTime(visitTime)},
        {QString(), QStringLiteral("1")},
        {QStringLiteral("诊断编码"), diagnoses.at(0).section(QLatin1Char(','), 0, 0)},
        {QStringLiteral("诊断名称"), diagnoses.at(0).section(QLatin1Char(','), 1)}};
    // Diagnoses two to fifteen send only their code; the first alone carries a name, which is
    // everything after its first comma.
    for (int i = 1; i < 15; ++i)
        visitFields.append({QStringLiteral("第%1个诊断编码").arg(i + 1),
                            diagnoses.at(i).section(QLatin1Char(','), 0, 0)});
    // Unnamed fields fill fixed positions; this list's order is the message layout, 32 values in
    // all.
    visitFields << Field{QString(), QString()} << Field{QStringLiteral("科室编码"), departmentCode}
                << Field{QString(), QString()} << Field{QStringLiteral("医生编码"), doctorCode}
                << Field{QStringLiteral("医生姓名"), doctorName}
                << Field{QStringLiteral("操作员"), operatorName}
                << Field{QStringLiteral("身份证号"), visit.identityNo}
                << Field{QString(), QString()} << Field{QString(), QString()}
                << Field{QStringLiteral("发票号"), visit.invoice}
                << Field{QStringLiteral("个人编号"), visit.personNo};

    // 3420: the lines, made into charge items by the host's procedure.
    if (store.openRecipeLines(visitId) != 0 || query.isEmpty())
        return -1;
    // Sixteen null texts, one per column the host procedure takes; each ends as that column's
    // values over all lines, joined by commas.
    QStringList lists(16);
    const auto add = [&lists](int list, const QString &value) {
        QString &text = lists[list - 1];
        // isNull rather than isEmpty keeps positions: a first value "" makes the text non-null, so
        // the next value still gets its comma, e.g. "" then "5" give ",5".
        if (!text.isNull())
            text += QLatin1Char(',');
        else
            text = QStringLiteral("");
        text += value;
    };
    for (query.first(); !query.eof(); query.next()) {
        // HeSuanBM 13 marks a herbal line: its doses go in list 12 and flag 1 in list 13; other
        // lines send 1 and 0.
        const bool herbal = fieldText(query, "HeSuanBM").trimmed() == QStringLiteral("13");
        const QString doses = fieldText(query, "TieShu");
        // The amount is the quantity times the doses, e.g. 10 over 3 doses sends 30.
        const double amount = query.field(QStringLiteral("amount")).value().toDouble()
                              * query.field(QStringLiteral("TieShu")).value().toDouble();
        const auto orOne = [](const QString &v) {
            return v.isEmpty() ? QStringLiteral("1") : v;
        };
        add(1, fieldText(query, "gid"));
        add(2, fieldText(query, "comname").trimmed().remove(QLatin1Char(';')));
        add(3, fieldText(query, "spec").trimmed().remove(QLatin1Char(';')));
        add(4, fieldText(query, "unit").trimmed());
        add(5, fieldText(query, "ChuFangLH"));
        add(6, fieldText(query, "price"));
        add(7, QString::number(amount));
        add(8, QString::number(query.field(QStringLiteral("total")).value().toDouble(), 'f', 2));
        add(9, orOne(fieldText(query, "mcyl").trimmed()));
        add(10, orOne(fieldText(query, "sypc").trimmed()));
        add(11, fieldText(query, "syff").trimmed());
        add(12, herbal ? doses : QStringLiteral("1"));
        add(13, herbal ? QStringLiteral("1") : QStringLiteral("0"));
        add(14, fieldText(query, "qzzf"));
        add(15, fieldText(query, "MXXH"));
        add(16, fieldText(query, "HeSuanBM"));
    }
    // No charge items, like no recipe lines, returns -1 without a box.
    if (store.openChargeItems(lists) != 0 || query.isEmpty())
        return -1;
    QList<Fields> lineFields;
    // Each charge item row becomes one line; named fields take the column's name, so a refusal
    // names the column.
    for (query.first(); !query.eof(); query.next()) {
        Fields f;
        const auto column = [&f, &query](const char *name) {
            f.append({QString::fromUtf8(name), fieldText(query, name)});
        };
        f.append({QStringLiteral("就诊号"), visitId});
        column("项目类别");
        column("收费类别");
        f.append(
            {QStringLiteral("处方号"), visitId + QLatin1Char('-') + fieldText(query, "ChuFangLH")});
        column("CFLSH");
        f.append({QStringLiteral("处方时间"), recipeTime});
        for (const char *name :
             {"医院收费项目编码", "医院收费项目名称", "中心收费项目编码", "标准单价", "标准数量",
              "金额", "剂型", "规格", "标准单位", "草药单复方标志", "全额自费标志"})
            column(name);
        f << Field{QString(), QString()} << Field{QString(), QStringLiteral("0")};
        for (const char *name : {"开方数量", "开方单价", "开方单位", "用法", "每次用量", "使用频次",
                                 "执行天数", "贴数"})
            column(name);
        f << Field{QStringLiteral("科室编码"), departmentCode}
          << Field{QStringLiteral("科室名称"), departmentName}
          << Field{QStringLiteral("医生编码"), doctorCode}
          << Field{QStringLiteral("医生姓名"), doctorName}
          << Field{QStringLiteral("操作员"), operatorName} << Field{QString(), QString()}
          << Field{QString(), QString()} << Field{QString(), QStringLiteral("0")}
          << Field{QStringLiteral("发票号"), visit.invoice}
          << Field{QStringLiteral("个人编号"), visit.personNo};
        lineFields << f;
    }
    query.close();

    // A text holding a separator would shift every later field, and the gateway would accept
    // the visit as it read it: the visit is refused whole, before anything of it is sent.
    if (const QString field = fieldWithSeparator(visitFields); !field.isNull()) {
        error(QStringLiteral("发票号%1：%2含有“|”或“$”，该就诊未上传。").arg(visit.invoice, field));
        return -1;
    }
    for (int i = 0; i < lineFields.size(); ++i) {
        if (const QString field = fieldWithSeparator(lineFields.at(i)); !field.isNull()) {
            error(QStringLiteral("发票号%1第%2条处方明细：%3含有“|”或“$”，该就诊未上传。")
                      .arg(visit.invoice)
                      .arg(i + 1)
                      .arg(field));
            return -1;
        }
    }

    // This invoice|visit id names both 3410 and 3430, and the booked writer reads the invoice back
    // from it.
    const QString itemId = visit.invoice + QLatin1Char('|') + visitId;
    QString reply;
    // A 3410 refused because the gateway holds the visit already counts as sent, so the lines and
    // closing still follow.
    if (send(query, QStringLiteral("3410"), joined(visitFields), itemId, reply) != 0
        && !reply.contains(AlreadyHeld))
        return -1;

    QStringList lines;
    for (const Fields &f : std::as_const(lineFields))
        lines << joined(f) + QLatin1Char('|');
    const QStringList messages = selfPayLineMessages(lines);
    for (int m = 0; m < messages.size(); ++m) {
        serveLongRun();
        // Each batch gets its own id, itemId|1, itemId|2 and on, so each record is distinct.
        const int sent = send(query, QStringLiteral("3420"), messages.at(m),
                              itemId + QStringLiteral("|%1").arg(m + 1), reply);
        // A waiting message has shown its reply in send already, so no second box follows.
        if (sent == PlatformRequestWaiting)
            return -1;
        if (sent != 0) {
            ShowMessageBox(QStringLiteral("上传处方明细不成功！") + reply, Prompt,
                           QStringLiteral("wring"), 1);
            return -1;
        }
    }

    // 3430: the closing, which marks the visit.
    const QString close
        = visit.invoice + QLatin1Char('|') + visit.personNo + QLatin1Char('|') + visitId;
    // The mark runs only after the gateway accepted the closing; PlatformRequestWaiting and every
    // other failure become -1.
    return send(query, QStringLiteral("3430"), close, itemId, reply,
                [&] { return db::SelfPayStore(query).markUploaded(visit.invoice); })
                   == 0
               ? 0
               : -1;
}

} // namespace htsys
