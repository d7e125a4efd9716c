/*
 * Uploads a visit's electronic records to the provincial gateway: the front page (3240), vital
 * signs (3260), examination reports (3210) and laboratory heads and lines (3220, 3230). pipeRecord
 * turns a row of the shared work query into a "|"-ended text record. A Message collects the
 * records, their keys and a mark callback. sendMessage logs the request, calls CallProvincialDll
 * and, in one database transaction, writes the local upload marks and closes the request as
 * accepted. The same marks are registered as booked writers, so a request settled later as booked
 * writes what an immediate acceptance would.
 */
#include "transactions/ProvincialReports.h"

#include "Dialogs.h"
#include "Gbk.h"
#include "Idb.h"
#include "LongRun.h"
#include "ModuleContext.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"

#include <algorithm>

#include <QDateTime>
#include <QSet>

namespace htsys {

using db::ReportKey;
using db::UploadLogKind;
using nlohmann::ordered_json;

namespace {

const QString Prompt = QStringLiteral("提示");

// The kinds of what the uploads book, for settling a request as booked.
const QString FrontPageKind = QStringLiteral("gw-frontpage");
const QString VitalSignsKind = QStringLiteral("gw-vitalsigns");
const QString ExamKind = QStringLiteral("gw-exam");
const QString LabHeadKind = QStringLiteral("gw-labhead");
const QString LabLineKind = QStringLiteral("gw-labline");
const QString LabLinesKind = QStringLiteral("gw-lablines");

// An item of a message: its report (and line), as the record of requests keeps it.
QString idOf(const ReportKey &key)
{
    // Example: visit "V1", number "R2", line "3" give "V1|R2|3". A null line is left out, giving
    // "V1|R2". A front page key with a null number gives "V1|".
    QStringList parts = {key.visit, key.number};
    if (!key.line.isNull())
        parts << key.line;
    return parts.join(QLatin1Char('|'));
}

ReportKey keyOf(const QString &id)
{
    // This is the inverse of idOf. QStringList::value yields an empty string for a missing piece,
    // so "V1" alone gives an empty number. The line is set only when a third piece exists.
    const QStringList parts = id.split(QLatin1Char('|'));
    ReportKey key{parts.value(0), parts.value(1), QString()};
    if (parts.size() > 2)
        key.line = parts.value(2);
    return key;
}

QList<ReportKey> keysOf(const ordered_json &data)
{
    QList<ReportKey> keys;
    // A non-object, a missing "ids" or a non-array "ids" gives an empty list, so the writer marks
    // nothing. Non-string ids are skipped.
    const auto ids = data.is_object() ? data.find("ids") : data.end();
    if (data.is_object() && ids != data.end() && ids->is_array())
        for (const ordered_json &id : *ids)
            if (id.is_string())
                keys << keyOf(QString::fromStdString(id.get<std::string>()));
    return keys;
}

QString header(const QString &transaction, bool withZeros = true)
{
    const ModuleContext &c = ctx();
    return provincialHeader(transaction, c.UserInfo.work_no, c.UserInfo.user_name, withZeros);
}

// The record number of a front page or vital-signs reply: its second "|" piece.
QString recordNumberOf(const QString &reply, bool *present = nullptr)
{
    // Example: "0|123|ok" gives "123" with present true; "fail" gives an empty string with present
    // false.
    const QStringList pieces = reply.split(QLatin1Char('|'));
    if (present)
        *present = pieces.size() >= 2;
    return pieces.value(1).trimmed();
}

bool isDateTime(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::QDateTime || type == QMetaType::QDate;
}

QString trimmedText(const db::Query &row, const char *field)
{
    return row.field(QString::fromUtf8(field)).asString().trimmed();
}

// Settling a request as booked writes what the uploads write after an acceptance.
[[maybe_unused]] const bool writers = [] {
    const auto logWriter = [](UploadLogKind kind) {
        return [kind](db::Query &query, const db::RequestRecordRow &record,
                      const ordered_json &data, const PlatformReply &) {
            db::ProvincialReportStore store(query);
            for (const ReportKey &key : keysOf(data))
                if (store.addUploadLog(key.visit, recordNumberOf(record.answer), kind) != 0)
                    return -1;
            return 0;
        };
    };
    registerBookedWriter(FrontPageKind, logWriter(UploadLogKind::FrontPage));
    registerBookedWriter(VitalSignsKind, logWriter(UploadLogKind::VitalSigns));
    registerBookedWriter(ExamKind, [](db::Query &query, const db::RequestRecordRow &,
                                      const ordered_json &data, const PlatformReply &) {
        db::ProvincialReportStore store(query);
        for (const ReportKey &key : keysOf(data))
            if (store.markExaminationSent(key.visit, key.number) != 0)
                return -1;
        return 0;
    });
    registerBookedWriter(LabHeadKind, [](db::Query &query, const db::RequestRecordRow &,
                                         const ordered_json &data, const PlatformReply &) {
        return db::ProvincialReportStore(query).markLaboratorySent(keysOf(data));
    });
    registerBookedWriter(LabLineKind, [](db::Query &query, const db::RequestRecordRow &,
                                         const ordered_json &data, const PlatformReply &) {
        db::ProvincialReportStore store(query);
        for (const ReportKey &key : keysOf(data))
            if (store.markLaboratoryLineSent(key) != 0)
                return -1;
        return 0;
    });
    registerBookedWriter(LabLinesKind, [](db::Query &query, const db::RequestRecordRow &,
                                          const ordered_json &data, const PlatformReply &) {
        return db::ProvincialReportStore(query).markLaboratoryLinesSent(keysOf(data));
    });
    return true;
}();

} // namespace

// Keys are 1-based column positions in the front page row. The last key (124) also becomes a
// minimum column count in pipeRecord.
const QMap<int, QString> &frontPageRequiredFields()
{
    static const QMap<int, QString> fields = {
        {1, "就诊流水号 varchar2(20) 非空"},
        {2, "病案号 varchar2(20) 非空 一次就诊下唯一"},
        {3, "个人编号 varchar2(16) 非空"},
        {4, "姓名 varchar2（50） 非空 患者姓名"},
        {5, "性别 varchar2（4） 非空 男：1、女:0、未知:2"},
        {6, "出生日期 varchar2（14） 非空"},
        {8, "身份证号 varchar2（18） 非空"},
        {9, "社保卡号 varchar2（20） 非空"},
        {12,
         "参保类型 varchar2（6） 非空城镇职工基本医疗保险、城乡居民基本医疗保险等，参考医保审核系统"
         "参保类型字典表"},
        {13, "人员类别 varchar2（6） 非空在职、退休、大学生等，参考医保审核系统人员类别字典表"},
        {16, "家庭住址 varchar2（100） 非空"},
        {17, "联系方式 varchar2（20） 非空"},
        {18, "就诊地统筹区编码 varchar2（6） 非空医疗机构所在地统筹区编码"},
        {20, "异地就医标识 varchar2（3） 非空 是：1；否：0"},
        {21, "医疗机构编码 varchar2（20） 非空"},
        {23, "就医方式 varchar2（6） 非空按门诊、普通住院，参考医保审核系统就医方式字典表"},
        {24, "特慢病病种标识 varchar2（3） 是：1；否：0"},
        {26, "住院号/门诊号 varchar2（20） 非空"},
        {27, "入院时间 varchar2(14) 非空 yyyymmddhh24miss"},
        {29, "入院诊断编码 varchar2(20) 非空 必须为中心病种编码"},
        {30, "入院诊断名称 varchar2(100) 非空"},
        {31, "出院诊断编码 varchar2(20) 非空 必须为中心病种编码"},
        {45, "血型（首位代码） varchar2(3) 非空 参考血型字典表，去掉非空"},
        {46, "血型（末位代码） varchar2(3) 非空 参考血型字典表，去掉非空"},
        {47, "离院方式 varchar2(3) 非空 参照离院方式字典表"},
        {48, "主诉 varchar2(1000) 非空 字段长度增加到 1000"},
        {49, "现病史 varchar2(500) 非空"},
        {57, "住院次数 varchar2（3） 非空 本年度第几次住院"},
        {58, "是否怀孕 varchar2（3） 非空 是：1；否：0"},
        {59, "是否哺乳期 varchar2（3） 非空 是：1；否：0"},
        {60, "新生儿出生体重 varchar2（6） 非空 单位为 g"},
        {61, "新生儿目前体重 varchar2（6） 非空 单位为 g "},
        {62, "转院标识 varchar2（10） 非空 转入：1，转出:2，未转:0"},
        {63, "入院科室编码 varchar2（20） 非空 参考诊疗科室字典表"},
        {65, "入院病情 varchar2（3） 非空 危：1，急：2，一般：0 "},
        {66, "入院方式 varchar2（20） 非空门诊入院:1、急诊入院:2、转诊入院:0"},
        {67, "住院类别 varchar2（20） 非空 普通:1,家庭病床：9"},
        {68, "出院科室编码 varchar2（20） 非空 参考诊疗科室字典表"},
        {102, "出院诊断医生编码 varchar2（20） 非空 医师库"},
        {103, "出院诊断医生名称 varchar2（20） 非空 医师库"},
        {104, "转科标识 varchar2（3） 是：1；否：0"},
        {107, "住院床日 varchar2（3） 非空 本次住院天数"},
        {115, "特/重护理天数 varchar2（3） 非空"},
        {117, "尸检标识 varchar2（3） 非空 是：1；否：0"},
        {123, "是否手术治疗 varchar2（3） 非空 是：1；否：0"},
        {124, "疾病转归 varchar2（6） 非空治愈：1，好转：2，未治愈：3，死亡：4，其它：5"},
    };
    return fields;
}

// The thirteen positions here make any vital-signs row with fewer than 13 columns fail as
// TooFewColumns.
const QMap<int, QString> &vitalSignsRequiredFields()
{
    static const QMap<int, QString> fields = {
        {1, "就诊流水号"},
        {2, "明细序号"},
        {3, "个人编号"},
        {4, "医疗机构编码"},
        {5, "住院号/门诊号"},
        {6, "入院时间"},
        {7, "出院时间"},
        {8, "测量时间"},
        {9, "血压值（收缩压）（mmhg) "},
        {10, "血压值（舒张压）（mmhg) "},
        {11, "体温（℃）"},
        {12, "心率（次/分）"},
        {13, "呼吸（次/分）"},
    };
    return fields;
}

PipeRecord pipeRecord(const db::Query &row, int count, const QMap<int, QString> &required)
{
    PipeRecord record;
    // Example: count 126 with the front page map gives needed = max(126, 124) = 126. Count -1 on a
    // 15-column vital-signs row gives max(15, 13) = 15.
    const int columns = count < 0 ? row.fieldCount() : count;
    const int needed = std::max(columns, required.isEmpty() ? 0 : required.lastKey());
    if (row.fieldCount() < needed) {
        record.problem = PipeRecord::TooFewColumns;
        record.detail = QString::number(needed);
        return record;
    }
    // A null becomes empty text and a date or date-time becomes yyyyMMddHHmmss. Each value is
    // followed by "|", so "A" and "B" give "A|B|".
    for (int i = 0; i < columns; ++i) {
        const QVariant value = row.value(i);
        const QString text = value.isNull() ? QString()
                             : isDateTime(value)
                                 ? value.toDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                                 : row.field(i).asString();
        // A column counts as missing only if it is listed as required and holds nothing but
        // whitespace. Blank optional columns pass as empty pieces.
        if (text.trimmed().isEmpty() && required.contains(i + 1)) {
            record.problem = PipeRecord::MissingRequired;
            record.detail = required.value(i + 1);
            return record;
        }
        // A value containing "|" or "$" would shift the gateway's fields or split its records, so
        // the record is refused and the column named.
        if (holdsGatewaySeparator(text)) {
            record.problem = PipeRecord::Separator;
            record.detail = row.fieldNames().at(i);
            return record;
        }
        record.text += text + QLatin1Char('|');
    }
    return record;
}

QString batchRecordText(const PipeRecord &record)
{
    // The "$" ends a record inside a batch message. Single-record messages send the text without
    // it.
    return record.text + QLatin1Char('$');
}

// One message to the gateway and what its acceptance writes.
struct ProvincialReportUploads::Message
{
    Message() = default;
    Message(const QString &transaction, bool withZeros, const QString &kind, const QString &what)
        : transaction(transaction)
        , withZeros(withZeros)
        , kind(kind)
        , what(what)
    {}

    QString transaction;
    bool withZeros = true;
    QString kind, what;
    QList<ReportKey> keys;
    QString data;
    std::function<bool(const QString &reply)> mark; // inside the transaction of the closing
    // After the send.
    int result = 0;
    QString reply;
    // This is false only when the gateway accepted the message but the local marks or request
    // closing could not be saved. Callers then skip the error box, because sendMessage has already
    // written a memo.
    bool recorded = true; // accepted and its marks written

    void add(const ReportKey &key, const QString &text)
    {
        keys << key;
        data += text;
    }
    bool accepted() const { return result == 0 && recorded; }
};

ProvincialReportUploads::ProvincialReportUploads(db::Query &work, MemoLine memo)
    : work(work)
    , store(work)
    , memo(std::move(memo))
{}

bool ProvincialReportUploads::sendMessage(Message &message)
{
    QStringList ids;
    for (const ReportKey &key : std::as_const(message.keys))
        ids << idOf(key);
    // The request is recorded before the call, with the item ids, so an exchange whose result is
    // never stored can still be traced by these ids.
    RequestRecord record(message.transaction, batchItem(message.kind, message.what, ids),
                         RequestRecord::Follow::ByCaller);
    // reply starts as the transaction header and is handed to CallProvincialDll with the data.
    // Afterwards callers treat it as the gateway's text.
    message.reply = header(message.transaction, message.withZeros);
    message.result = CallProvincialDll(message.data, message.reply, GatewaySlot);
    // A failed call returns with recorded still true, so the caller shows the reply.
    if (message.result != 0)
        return false;
    // The marks and the closing of the request commit together. If either fails, the request is
    // kept as accepted but unrecorded, with a memo telling the operator to wait for confirmation.
    if (Idb::instance().InTransaction(
            work, [&] { return message.mark(message.reply) && record.closeAccepted(work) == 0; })
        != 0) {
        record.keepUnrecorded(QStringLiteral("省医保网关已接收，但本地上传标志未能保存"));
        message.recorded = false;
        memo(QStringLiteral("%1已被省医保网关接收，但本地上传标志未能保存。").arg(message.what)
             + waitingForConfirmationText(true));
        return false;
    }
    return true;
}

bool ProvincialReportUploads::hasUploadLog(const QString &visit, UploadLogKind kind)
{
    // Until the first front page went the log table may not exist: nothing is logged then.
    if (!TableExists(QStringLiteral("out_scrz")))
        return false;
    bool logged = false;
    // A failing query also reads as not logged.
    return store.hasUploadLog(visit, kind, logged) == 0 && logged;
}

void ProvincialReportUploads::sendMedicalRecordPage(const QString &visit)
{
    // Outside batch mode the log table is ensured first, and a failure stops before anything is
    // read.
    if (!batchMode && store.ensureUploadLog() != 0)
        return;
    // An already logged front page is not sent again; the method goes straight on to vital signs.
    if (!hasUploadLog(visit, UploadLogKind::FrontPage)) {
        if (store.openFrontPage(visit) != 0)
            return;
        if (!work.isEmpty()) {
            work.first();
            // The 126 columns are required to exist because the required map's last key is only
            // 124.
            const PipeRecord page = pipeRecord(work, 126, frontPageRequiredFields());
            work.close();
            // A missing required field returns before vital signs are tried. Every other outcome
            // of the front page still falls through to sendVitalSigns.
            if (page.problem == PipeRecord::MissingRequired) {
                memo(QStringLiteral("警告：") + page.detail + QStringLiteral("请先维护"));
                return;
            }
            if (page.problem == PipeRecord::None) {
                Message m{QStringLiteral("3240"), false, FrontPageKind,
                          QStringLiteral("病案首页") + visit};
                m.add({visit, QString(), QString()}, page.text);
                // The mark runs inside sendMessage's transaction. A reply without a second piece
                // still logs the upload, with an empty record number.
                m.mark = [&](const QString &reply) {
                    bool present = false;
                    const QString recordNo = recordNumberOf(reply, &present);
                    if (!present)
                        memo(QStringLiteral("就诊号%1：省医保网关的应答中没有病案号，"
                                            "上传记录的病案号留空")
                                 .arg(visit));
                    return store.addUploadLog(visit, recordNo, UploadLogKind::FrontPage) == 0;
                };
                if (sendMessage(m)) {
                    memo(m.reply);
                } else if (m.recorded) {
                    ShowMessageBox(m.reply, QStringLiteral("错误"), QStringLiteral("error"), 1);
                    memo(m.reply);
                }
            } else {
                memo(
                    page.problem == PipeRecord::TooFewColumns
                        ? QStringLiteral("就诊号%1：电子病历的列少于报文需要的%2列，病案首页未上传")
                              .arg(visit, page.detail)
                        : QStringLiteral("就诊号%1：病案首页的“%2”含有“|”或“$”，病案首页未上传")
                              .arg(visit, page.detail));
            }
        } else {
            work.close();
        }
    }
    serveLongRun();
    sendVitalSigns(visit);
}

void ProvincialReportUploads::sendVitalSigns(const QString &visit)
{
    // Vital signs already logged for the visit are never resent, and nothing is reported.
    if (hasUploadLog(visit, UploadLogKind::VitalSigns))
        return;
    if (store.openVitalSigns(visit) != 0)
        return;
    if (work.isEmpty()) {
        work.close();
        memo(QStringLiteral("上传失败，就诊号：") + visit
             + QStringLiteral("个人健康信息未维护，请先进行维护"));
        return;
    }
    work.first();
    // Passing -1 takes every column of the view, which must number at least 13.
    const PipeRecord signs = pipeRecord(work, -1, vitalSignsRequiredFields());
    work.close();
    switch (signs.problem) {
    case PipeRecord::MissingRequired:
        memo(QStringLiteral("警告：") + signs.detail + QStringLiteral("请先维护"));
        return;
    case PipeRecord::TooFewColumns:
        memo(QStringLiteral("就诊号%1：生命体征信息的列少于报文需要的%2列，生命体征未上传")
                 .arg(visit, signs.detail));
        return;
    case PipeRecord::Separator:
        memo(QStringLiteral("就诊号%1：生命体征的“%2”含有“|”或“$”，生命体征未上传")
                 .arg(visit, signs.detail));
        return;
    case PipeRecord::None:
        break;
    }
    Message m{QStringLiteral("3260"), false, VitalSignsKind, QStringLiteral("生命体征") + visit};
    m.add({visit, QString(), QString()}, signs.text);
    m.mark = [&](const QString &reply) {
        bool present = false;
        const QString recordNo = recordNumberOf(reply, &present);
        if (!present)
            memo(QStringLiteral("就诊号%1：省医保网关的应答中没有明细序号，上传记录的序号留空")
                     .arg(visit));
        return store.addUploadLog(visit, recordNo, UploadLogKind::VitalSigns) == 0;
    };
    // A failed call here shows the box but does not copy the reply into the memo.
    if (sendMessage(m))
        memo(m.reply);
    else if (m.recorded)
        ShowMessageBox(m.reply, QStringLiteral("错误"), QStringLiteral("error"), 1);
}

int ProvincialReportUploads::sendExamReport(const QString &visit, const QString &number,
                                            bool *skipped)
{
    // skipped is set only when an uploaded report is passed by; every other -1 leaves it false.
    if (skipped)
        *skipped = false;
    if (store.openExamination(visit, number) != 0)
        return -1;
    if (work.isEmpty()) {
        work.close();
        return -1;
    }
    work.first();
    // A report the gateway took is not sent again by accident: a batch passes it by, a single
    // upload sends it again only when the operator says so.
    if (trimmedText(work, "上传状态") == QLatin1String("1")
        && (batchMode
            || ShowApiMessageBox(QStringLiteral("检查报告%1已上传，是否再次上传？").arg(number),
                                 Prompt, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                   != IDYES)) {
        work.close();
        if (skipped)
            *skipped = true;
        return -1;
    }
    // These three fields are checked by name before the record is built. pipeRecord itself gets no
    // required map here.
    const struct
    {
        const char *field, *message;
    } required[] = {{"检查部位", "检查部位不能为空！！"},
                    {"报告结果", "报告结果不能为空！！"},
                    {"异常提示", "异常提示不能为空！！"}};
    for (const auto &r : required)
        if (trimmedText(work, r.field).isEmpty()) {
            work.close();
            ShowMessageBox(QString::fromUtf8(r.message), Prompt, QStringLiteral("wring"), 1);
            return -1;
        }
    // With no required map, only the first 20 columns are needed and checked for separators.
    const PipeRecord report = pipeRecord(work, 20);
    work.close();
    if (report.problem != PipeRecord::None) {
        const QString text = report.problem == PipeRecord::TooFewColumns
                                 ? QStringLiteral("检查单的列少于报文需要的%1列，检查报告%2未上传")
                                       .arg(report.detail, number)
                                 : QStringLiteral("检查报告%1的“%2”含有“|”或“$”，未上传")
                                       .arg(number, report.detail);
        memo(text);
        ShowMessageBox(text, Prompt, QStringLiteral("wring"), 1);
        return -1;
    }
    Message m{QStringLiteral("3210"), true, ExamKind, QStringLiteral("检查报告") + number};
    m.add({visit, number, QString()}, report.text);
    m.mark = [&](const QString &) {
        return store.markExaminationSent(visit, number) == 0;
    };
    if (sendMessage(m)) {
        memo(m.reply);
        return 0;
    }
    if (m.recorded) {
        ShowMessageBox(m.reply, Prompt, QStringLiteral("error"), 1);
        memo(m.reply);
    }
    // This returns the call's own code when CallProvincialDll failed, and -1 when the gateway
    // accepted but the marks were not saved.
    return m.result != 0 ? m.result : -1;
}

struct ProvincialReportUploads::LabLine
{
    ReportKey key;
    PipeRecord record;
    bool sent = false;
};

LabUploadOutcome ProvincialReportUploads::sendLabReport(const QString &visit, const QString &number)
{
    LabUploadOutcome outcome;
    if (store.openLaboratory(visit, number) != 0)
        return outcome;
    if (work.isEmpty()) {
        work.close();
        return outcome;
    }
    work.first();
    if (work.field(QStringLiteral("报告日期")).isNull()) {
        work.close();
        ShowMessageBox(QStringLiteral("报告日期不能为空！！"), Prompt, QStringLiteral("wring"), 1);
        return outcome;
    }
    // The head record and its upload state are read before the query is closed, because
    // readLabLines reopens the same query.
    const PipeRecord head = pipeRecord(work, 18);
    const bool headUploaded = trimmedText(work, "主上传状态") == QLatin1String("1");
    work.close();
    // A report the gateway took is not sent again by accident: with its head taken, only the
    // lines not taken yet go; with every line taken too, the whole report goes again only when
    // the operator says so.
    QList<LabLine> lines;
    bool linesRead = false, resend = false;
    // With the head taken and some lines pending, only those lines go and headSent stays false.
    // With every line taken, a yes resends the head and all lines. With the head not taken, the
    // head goes first, then the lines not yet taken.
    if (headUploaded) {
        if (!readLabLines(visit, number, lines))
            return outcome;
        linesRead = true;
        const bool pending
            = std::any_of(lines.cbegin(), lines.cend(), [](const LabLine &l) { return !l.sent; });
        if (!pending) {
            if (ShowApiMessageBox(QStringLiteral("检验报告%1已上传，是否再次上传？").arg(number),
                                  Prompt, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
                != IDYES)
                return outcome;
            resend = true;
        } else {
            memo(QStringLiteral("检验报告%1的主单此前已上传，本次只上传未上传的检验明细")
                     .arg(number));
            // This path returns before the head record is checked, so a head view problem does not
            // block pending lines.
            return sendLabLines(number, lines, false, outcome);
        }
    }
    if (head.problem != PipeRecord::None) {
        const QString text
            = head.problem == PipeRecord::TooFewColumns
                  ? QStringLiteral("检验单主单的列少于报文需要的%1列，检验报告%2未上传")
                        .arg(head.detail, number)
                  : QStringLiteral("检验报告%1的“%2”含有“|”或“$”，未上传").arg(number, head.detail);
        memo(text);
        ShowMessageBox(text, Prompt, QStringLiteral("wring"), 1);
        return outcome;
    }
    Message m{QStringLiteral("3220"), true, LabHeadKind, QStringLiteral("检验报告") + number};
    m.add({visit, number, QString()}, head.text);
    m.mark = [&](const QString &) {
        return store.markLaboratorySent({{visit, number, {}}}) == 0;
    };
    if (!sendMessage(m)) {
        if (m.recorded) {
            ShowMessageBox(m.reply, Prompt, QStringLiteral("error"), 1);
            memo(m.reply);
        }
        return outcome;
    }
    outcome.headSent = true;
    // The lines are read only once: they were already read when the head had been uploaded.
    if (!linesRead && !readLabLines(visit, number, lines))
        return outcome;
    return sendLabLines(number, lines, resend, outcome);
}

bool ProvincialReportUploads::readLabLines(const QString &visit, const QString &number,
                                           QList<LabLine> &lines)
{
    if (store.openLaboratoryLines(visit, number) != 0)
        return false;
    // The lines are read before the first is sent: the marks run on the same query.
    const bool lineFlags = work.hasField(QStringLiteral("scflag"));
    for (work.first(); !work.eof(); work.next())
        lines.append({{visit, number, trimmedText(work, "检验明细流水号")},
                      pipeRecord(work, 13),
                      lineFlags && trimmedText(work, "scflag") == QLatin1String("1")});
    work.close();
    return true;
}

// outcome comes in by value, with headSent already set by the caller, and goes back with lines and
// linesSent filled.
LabUploadOutcome ProvincialReportUploads::sendLabLines(const QString &number,
                                                       const QList<LabLine> &all, bool resend,
                                                       LabUploadOutcome outcome)
{
    // Lines the gateway took go again only when the whole report is sent again.
    QList<std::pair<ReportKey, PipeRecord>> lines;
    for (const LabLine &l : all)
        if (resend || !l.sent)
            lines.append({l.key, l.record});
    outcome.lines = int(lines.size());
    for (const auto &[key, line] : std::as_const(lines)) {
        if (line.problem != PipeRecord::None) {
            memo(line.problem == PipeRecord::TooFewColumns
                     ? QStringLiteral("检验单明细的列少于报文需要的%1列，检验明细未上传")
                           .arg(line.detail)
                     : QStringLiteral("检验明细%1的“%2”含有“|”或“$”，未上传")
                           .arg(key.line, line.detail));
            // A bad line ends the run, so later lines are not tried and stay unsent. The shortfall
            // memo below then reports the count.
            break;
        }
        serveLongRun();
        Message l{QStringLiteral("3230"), true, LabLineKind,
                  QStringLiteral("检验明细%1/%2").arg(number, key.line)};
        l.add(key, line.text);
        l.mark = [&](const QString &) {
            return store.markLaboratoryLineSent(key) == 0;
        };
        if (!sendMessage(l)) {
            if (l.recorded) {
                ShowMessageBox(l.reply, Prompt, QStringLiteral("error"), 1);
                memo(l.reply);
            }
            break;
        }
        memo(l.reply);
        ++outcome.linesSent;
    }
    // Example: five lines with the third refused give linesSent 2, and the memo reads 已上传2条，共5条.
    if (outcome.linesSent < outcome.lines)
        memo(QStringLiteral("检验报告%1的明细已上传%2条，共%3条")
                 .arg(number)
                 .arg(outcome.linesSent)
                 .arg(outcome.lines));
    return outcome;
}

LabBatchOutcome ProvincialReportUploads::sendLabReportBatch(const db::Query &heads,
                                                            const QVector<int> &rows,
                                                            const QDate &from, const QDate &to)
{
    LabBatchOutcome outcome;
    const int visitColumn = heads.fieldIndex(QStringLiteral("就诊流水号"));
    const int numberColumn = heads.fieldIndex(QStringLiteral("检查单号"));
    const int stateColumn = heads.fieldIndex(QStringLiteral("主上传状态"));
    // The heads to send, as records; every visit's front page must have gone first.
    QList<std::pair<ReportKey, PipeRecord>> headRecords;
    {
        // The one-row query is reloaded with each selected row so pipeRecord can read it like any
        // opened query with the same fields and types.
        db::Query row;
        row.setRows(heads.fieldNames(), {}, heads.fieldTypeIds());
        for (int r : rows) {
            const ReportKey key{heads.valueAt(r, visitColumn).toString(),
                                heads.valueAt(r, numberColumn).toString(), QString()};
            // One selected visit without a logged front page stops the whole batch before anything
            // is sent.
            if (!hasUploadLog(key.visit, UploadLogKind::FrontPage)) {
                ShowMessageBox(QStringLiteral("请先上传病案记录！"), Prompt,
                               QStringLiteral("wring"), 1);
                outcome.stopped = true;
                return outcome;
            }
            // Heads whose upload state is "1" are skipped and not counted in heads.
            if (heads.valueAt(r, stateColumn).toString().trimmed() == QLatin1String("1"))
                continue;
            row.setRows(heads.fieldNames(), {heads.rowValues(r)}, heads.fieldTypeIds());
            row.first();
            headRecords.append({key, pipeRecord(row, 18)});
        }
    }
    outcome.heads = int(headRecords.size());

    // The lines of the days not sent yet (their report's scflag2 or their own flag).
    QList<std::pair<ReportKey, PipeRecord>> lineRecords;
    if (store.openLaboratoryLinesOfDays(from, to) != 0) {
        outcome.stopped = true;
        return outcome;
    }
    const bool lineFlags = work.hasField(QStringLiteral("scflag"));
    for (work.first(); !work.eof(); work.next()) {
        // A line is skipped if its report's scflag2 or its own scflag is "1". Its head need not be
        // among the heads sent in this batch.
        if (trimmedText(work, "scflag2") == QLatin1String("1")
            || (lineFlags && trimmedText(work, "scflag") == QLatin1String("1")))
            continue;
        lineRecords.append({{trimmedText(work, "就诊流水号"), trimmedText(work, "检查单号"),
                             trimmedText(work, "检验明细流水号")},
                            pipeRecord(work, 13)});
    }
    work.close();
    outcome.lines = int(lineRecords.size());

    // Sends the records of a kind, 25 to a message at most and never beyond the gateway's
    // buffer; false once a message was not accepted.
    const auto sendAll = [&](const QString &transaction, const QString &kind, const QString &what,
                             const QList<std::pair<ReportKey, PipeRecord>> &records,
                             const std::function<bool(const QList<ReportKey> &)> &mark, int &sent) {
        const QStringList held = heldItemIds(transaction);
        Message m;
        // Each reset starts an empty message. Its mark reads m.keys when it runs, so it marks
        // exactly the keys of the message being sent.
        const auto reset = [&] {
            m = Message{transaction, true, kind, what};
            m.mark = [&mark, &m](const QString &) {
                return mark(m.keys);
            };
        };
        // The message is reset after every send, successful or not. On failure, sendAll returns
        // false, so the unsent keys are never retried in this run.
        const auto flush = [&] {
            if (m.keys.isEmpty())
                return true;
            serveLongRun();
            const bool ok = sendMessage(m);
            if (m.recorded)
                memo(m.reply);
            if (ok)
                sent += int(m.keys.size());
            reset();
            return ok;
        };
        reset();
        int waiting = 0;
        for (const auto &[key, record] : records) {
            // Keys are joined with "|" into request ids, so a key holding a separator could not be
            // split back by keyOf. Such a record is skipped.
            if (record.problem == PipeRecord::None
                && (holdsGatewaySeparator(key.visit) || holdsGatewaySeparator(key.number)
                    || holdsGatewaySeparator(key.line))) {
                memo(QStringLiteral("%1 %2：编号含有“|”或“$”，该记录未上传").arg(what, key.number));
                continue;
            }
            if (record.problem != PipeRecord::None) {
                memo(record.problem == PipeRecord::TooFewColumns
                         ? QStringLiteral("%1的视图的列少于报文需要的列，未上传").arg(what)
                         : QStringLiteral("%1 %2：“%3”含有“|”或“$”，该记录未上传")
                               .arg(what, idOf(key), record.detail));
                // All records of a kind come from one query with one column count, so a shortfall
                // would hit each of them. The whole kind stops.
                if (record.problem == PipeRecord::TooFewColumns)
                    return false;
                continue;
            }
            // A record whose earlier request still awaits confirmation is held back and counted,
            // so it is not sent twice.
            if (held.contains(idOf(key))) {
                ++waiting;
                continue;
            }
            const QString text = batchRecordText(record);
            // The message is flushed before a record would push its GBK size past
            // GatewayTextLimit. A record over the limit on its own still goes alone, because the
            // check needs a non-empty message.
            if (!m.keys.isEmpty() && gbk::encode(m.data + text).size() > GatewayTextLimit
                && !flush())
                return false;
            m.add(key, text);
            // A full message of GatewayBatchRecords records is sent at once.
            if (m.keys.size() == GatewayBatchRecords && !flush())
                return false;
        }
        if (waiting > 0)
            memo(QStringLiteral("%1有%2条的请求待确认，本次未上传").arg(what).arg(waiting));
        return flush();
    };

    const bool headsWent = sendAll(
        QStringLiteral("3220"), LabHeadKind, QStringLiteral("检验报告"), headRecords,
        [&](const QList<ReportKey> &keys) { return store.markLaboratorySent(keys) == 0; },
        outcome.headsSent);
    // Lines are tried only after every head message was accepted. A failed head leaves linesSent
    // at 0 in the summary.
    const bool linesWent
        = headsWent
          && sendAll(
              QStringLiteral("3230"), LabLinesKind, QStringLiteral("检验明细"), lineRecords,
              [&](const QList<ReportKey> &keys) {
                  return store.markLaboratoryLinesSent(keys) == 0;
              },
              outcome.linesSent);
    // The summary counts only accepted records. Marks exist only for those, so the rest stay
    // unsent for a later run.
    if (!linesWent) {
        outcome.stopped = true;
        memo(QStringLiteral(
                 "检验报告批量上传已停止：主单已上传%1条，共%2条；明细已上传%3条，共%4条。"
                 "其余未上传的记录仍为未上传。")
                 .arg(outcome.headsSent)
                 .arg(outcome.heads)
                 .arg(outcome.linesSent)
                 .arg(outcome.lines));
    }
    return outcome;
}

} // namespace htsys
