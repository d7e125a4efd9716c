/*
 * Keeps the in-flight request records of yb_inflight_request. A row is opened with state 0 and
 * beaten while its run is alive. It is closed with a final state, which clears open_key so the
 * same item can be opened again. The methods without a query run on the store's own connection,
 * create the table on first use through ready, retry a lost connection once and keep failures in
 * error without showing them. The methods taking a caller's query go through Idb, which shows
 * failures, and list, close and settle records.
 */
#include "stores/RequestRecordStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::db {

namespace {

// The columns every read selects, in this order; rowOf reads them back by name, and the list reads
// add the computed sending column after them.
const QString Columns = QStringLiteral(
    "id,infno,msgid,item_key,item_kind,item_data,item_text,request,opter,workstation,sent_at,"
    "state,reason,answer");

Dialect dialectOf(const Connection &connection)
{
    if (connection.isMySql())
        return Dialect::MySql;
    if (connection.isSqlite())
        return Dialect::Sqlite;
    return dialectOfKind(3);
}

// The server's clock in UTC, which no change of the clocks moves.
QString serverUtcNow(Dialect dialect)
{
    // Each branch gives the dialect's UTC-now function as SQL text, spliced into statements rather
    // than bound.
    switch (dialect) {
    case Dialect::SqlServer:
        return QStringLiteral("getutcdate()");
    case Dialect::Sqlite:
        return QStringLiteral("datetime('now')");
    default:
        return QStringLiteral("utc_timestamp()");
    }
}

// The moment RequestAliveSeconds before now, by the server's UTC clock or its local one.
QString aliveSince(Dialect dialect, bool utc)
{
    // Builds SQL text. With RequestAliveSeconds taken as 30 for the example, SQL Server's UTC form
    // reads dateadd(second,-30,getutcdate()). SQLite's local form reads
    // datetime('now','localtime','-30 seconds'), and the default form now() - interval 30 second.
    switch (dialect) {
    case Dialect::SqlServer:
        return QStringLiteral("dateadd(second,-%1,%2)")
            .arg(RequestAliveSeconds)
            .arg(utc ? QStringLiteral("getutcdate()") : QStringLiteral("getdate()"));
    case Dialect::Sqlite:
        return QStringLiteral("datetime('now',%1'-%2 seconds')")
            .arg(utc ? QString() : QStringLiteral("'localtime',"))
            .arg(RequestAliveSeconds);
    default:
        return QStringLiteral("%1 - interval %2 second")
            .arg(utc ? QStringLiteral("utc_timestamp()") : QStringLiteral("now()"))
            .arg(RequestAliveSeconds);
    }
}

// 1 while a record's run is alive (its beat is recent), else 0. A beat is judged by the
// server's UTC clock (beat_utc), so that a change of the local clocks neither ends a run that
// is sending nor keeps one alive. A record whose beat only the earlier form holds (beat_at, in
// the server's local time, written by a module that knows no other) is judged by that clock, as
// that module judges it.
QString alive(Dialect dialect)
{
    // A null beat_utc falls to the beat_at test; when both are null the comparison is unknown and
    // the case yields 0, so a record whose beats were cleared counts as not alive.
    return QStringLiteral("case when beat_utc is not null then case when beat_utc>=%1 then 1 "
                          "else 0 end when beat_at>=%2 then 1 else 0 end")
        .arg(aliveSince(dialect, true), aliveSince(dialect, false));
}

// Whether a record is being sent, as a column of the rows read.
QString sendingColumn(Dialect dialect)
{
    // The leading comma lets it follow Columns directly in a select list.
    return QStringLiteral(",(%1) sending").arg(alive(dialect));
}

// The beat's columns set to now: the local one stays written for modules that judge by it.
QString beatNow(Dialect dialect)
{
    // Both columns are written in one update, so a reader of either form sees the same run as
    // alive.
    return QStringLiteral("beat_at=%1,beat_utc=%2").arg(serverNow(dialect), serverUtcNow(dialect));
}

// Tables made before records carried their run's beat, or its UTC form, gain the column.
struct AddedColumn
{
    QString probe, add;
};
// Each probe selects no rows and fails only when its column is missing; the add runs only after a
// failed probe.
const AddedColumn AddedColumns[] = {
    {QStringLiteral("select beat_at from yb_inflight_request where 1=0"),
     QStringLiteral("alter table yb_inflight_request add beat_at datetime null")},
    {QStringLiteral("select beat_utc from yb_inflight_request where 1=0"),
     QStringLiteral("alter table yb_inflight_request add beat_utc datetime null")},
};

// The server refused the row for its unique key: an open row names the item.
bool isDuplicateKey(const DbError &error)
{
    // Matches any of three native codes or SQLite's message text; open uses this to tell Held from
    // Failed.
    return error.nativeCode == QLatin1String("1062") || error.nativeCode == QLatin1String("2627")
           || error.nativeCode == QLatin1String("2601")
           || error.text.contains(QLatin1String("UNIQUE constraint failed"));
}

// Each value gets its own bound name instead of being spliced into the text: for {"a","b"} it
// returns ":t0,:t1" and appends both pairs to values.
QString inList(const QStringList &infnos, Bindings &values)
{
    QStringList names;
    for (int i = 0; i < infnos.size(); ++i) {
        const QString name = QStringLiteral(":t%1").arg(i);
        names << name;
        values << std::pair{name, QVariant(infnos.at(i))};
    }
    return names.join(QLatin1Char(','));
}

} // namespace

// The store holds its own connection, made from the string and apart from any caller's query.
RequestRecordStore::RequestRecordStore(const QString &connectionString)
    : connection(connectionString)
{}

// open_key is unique only among rows that have one, and closing sets it null, so any number of
// closed rows can share an item. SQL Server needs the filtered index for that, since its unique
// index treats nulls as equal. MySQL and SQLite allow repeated nulls in a unique key.
QString RequestRecordStore::tableDdl(Dialect dialect)
{
    if (dialect == Dialect::SqlServer)
        return QStringLiteral(
            "if object_id('yb_inflight_request') is null begin "
            "create table yb_inflight_request(id bigint identity(1,1) primary key,"
            "infno varchar(10) not null,msgid varchar(40) not null,"
            "item_key nvarchar(190) not null,open_key nvarchar(190) null,"
            "item_kind varchar(20) not null default '',item_data nvarchar(max),"
            "item_text nvarchar(500) not null default '',request nvarchar(max),"
            "opter varchar(30) not null default '',workstation nvarchar(100) not null default '',"
            "sent_at datetime not null,state int not null,reason nvarchar(200) not null default '',"
            "answer nvarchar(max),closed_at datetime null,settled_by varchar(30) null,"
            "settled_at datetime null,beat_at datetime null,beat_utc datetime null);"
            "create unique index uk_inflight_open on yb_inflight_request(open_key) "
            "where open_key is not null; end");
    if (dialect == Dialect::Sqlite)
        return QStringLiteral(
            "create table if not exists yb_inflight_request(id integer primary key autoincrement,"
            "infno text not null,msgid text not null,item_key text not null,open_key text unique,"
            "item_kind text not null default '',item_data text,item_text text not null default '',"
            "request text,opter text not null default '',workstation text not null default '',"
            "sent_at datetime not null,state int not null,reason text not null default '',"
            "answer text,closed_at datetime,settled_by text,settled_at datetime,"
            "beat_at datetime,beat_utc datetime)");
    return QStringLiteral(
        "create table if not exists yb_inflight_request("
        "id bigint not null auto_increment primary key,"
        "infno varchar(10) not null,msgid varchar(40) not null,"
        "item_key varchar(190) not null,open_key varchar(190) null,"
        "item_kind varchar(20) not null default '',item_data text,"
        "item_text varchar(500) not null default '',request mediumtext,"
        "opter varchar(30) not null default '',workstation varchar(100) not null default '',"
        "sent_at datetime not null,state int not null,reason varchar(200) not null default '',"
        "answer mediumtext,closed_at datetime null,settled_by varchar(30) null,"
        "settled_at datetime null,beat_at datetime null,beat_utc datetime null,"
        "unique key uk_inflight_open(open_key),key ix_inflight_item(item_key))");
}

// Two attempts at most, the second only after a failure while connecting. error is cleared on
// success and otherwise keeps the last failure, which callers read after a false.
bool RequestRecordStore::run(Query &q, const QString &sql, const Bindings &values)
{
    // A lost session is opened again only for a statement that did not reach the server.
    for (int attempt = 0; attempt < 2; ++attempt) {
        q.setStatement(sql, values);
        if (q.exec()) {
            error = DbError{};
            return true;
        }
        error = q.lastError();
        if (!error.connecting || attempt > 0)
            return false;
    }
    return false;
}

bool RequestRecordStore::ready()
{
    // A success is kept for the store's life; a failure leaves tableChecked false, so the next
    // call tries again.
    if (!tableChecked) {
        Query q(&connection);
        // The creating statement does nothing when the table exists, and any column still missing
        // after its probes makes the check fail.
        tableChecked = run(q, tableDdl(dialectOf(connection)), {});
        // Another workstation may add a column at the same moment: it is looked for again.
        for (const AddedColumn &column : AddedColumns)
            tableChecked = tableChecked
                           && (run(q, column.probe, {}) || run(q, column.add, {})
                               || run(q, column.probe, {}));
    }
    return tableChecked;
}

RequestRecordStore::Opened RequestRecordStore::open(RequestRecordRow &row)
{
    // Returns Failed without writing when the table could not be made.
    if (!ready())
        return Opened::Failed;
    Query q(&connection);
    // sent_at comes from the caller while the beats use the server's clocks; state starts at 0
    // with an empty reason. openKey falls back to itemKey, so the item key itself is what must be
    // unique among open rows. Item text and workstation are cut to their column widths of 500 and
    // 100.
    const bool written = run(
        q,
        QStringLiteral("insert into yb_inflight_request(infno,msgid,item_key,open_key,item_kind,"
                       "item_data,item_text,request,opter,workstation,sent_at,state,reason,"
                       "beat_at,beat_utc) values(:infno,:msgid,:key,:key2,:kind,:data,:text,"
                       ":request,:opter,:ws,:sent,0,'',%1,%2)")
            .arg(serverNow(dialectOf(connection)), serverUtcNow(dialectOf(connection))),
        {{QStringLiteral(":infno"), stores::boundText(row.infno)},
         {QStringLiteral(":msgid"), stores::boundText(row.msgid)},
         {QStringLiteral(":key"), stores::boundText(row.itemKey)},
         {QStringLiteral(":key2"),
          stores::boundText(row.openKey.isEmpty() ? row.itemKey : row.openKey)},
         {QStringLiteral(":kind"), stores::boundText(row.itemKind)},
         {QStringLiteral(":data"), stores::boundText(row.itemData)},
         {QStringLiteral(":text"), stores::boundText(row.itemText.left(500))},
         {QStringLiteral(":request"), stores::boundText(row.request)},
         {QStringLiteral(":opter"), stores::boundText(row.opter)},
         {QStringLiteral(":ws"), stores::boundText(row.workstation.left(100))},
         {QStringLiteral(":sent"), row.sentAt}});
    // A duplicate key means another open row holds the key and is reported as Held; any other
    // failure is reported as Failed.
    if (!written)
        return isDuplicateKey(error) ? Opened::Held : Opened::Failed;
    row.id = q.lastInsertId().toLongLong();
    // An id of 0 or less, as when no insert id comes back, is reported as Failed.
    return row.id > 0 ? Opened::Yes : Opened::Failed;
}

RequestRecordRow RequestRecordStore::findOpen(const QString &openKey)
{
    RequestRecordRow row;
    // The bool result is dropped, so a failed read and no match both give an empty row.
    findOpen(openKey, row);
    return row;
}

bool RequestRecordStore::findOpen(const QString &openKey, RequestRecordRow &row)
{
    return findOpenClaim(openKey, QString(), 0, row); // no row has id 0
}

bool RequestRecordStore::findOpenClaim(const QString &start, const QString &end, qint64 exceptId,
                                       RequestRecordRow &row)
{
    // row is reset first, so it is empty on false or without a match; true means the read worked,
    // not that a row was found.
    row = RequestRecordRow{};
    if (!ready())
        return false;
    Query q(&connection);
    // With a null end the key is compared exactly. Otherwise it is matched with LIKE against
    // start's prefixPattern followed by end taken literally, with the escape clause appended.
    // id<>:id skips the caller's own row.
    q.setStatement(
        QStringLiteral("select %1 from yb_inflight_request where open_key%2 and id<>:id")
            .arg(Columns, end.isNull() ? QStringLiteral("=:key")
                                       : QStringLiteral(" like :key") + stores::LikeEscape),
        {{QStringLiteral(":key"),
          end.isNull() ? start : stores::prefixPattern(start) + stores::likeLiteral(end)},
         {QStringLiteral(":id"), exceptId}});
    if (!q.open()) {
        error = q.lastError();
        return false;
    }
    if (!q.isEmpty()) {
        // Only the first matching row is taken when several match.
        q.first();
        row = rowOf(q);
    }
    return true;
}

bool RequestRecordStore::openOthers(const QString &infno, qint64 exceptId,
                                    QList<RequestRecordRow> &rows)
{
    rows.clear();
    if (!ready())
        return false;
    Query q(&connection);
    // Only open rows of the same infno other than the caller's; no order is asked for.
    q.setStatement(QStringLiteral("select %1 from yb_inflight_request where state=0 and "
                                  "infno=:infno and id<>:id")
                       .arg(Columns),
                   {{QStringLiteral(":infno"), infno}, {QStringLiteral(":id"), exceptId}});
    if (!q.open()) {
        error = q.lastError();
        return false;
    }
    for (q.first(); !q.eof(); q.next())
        rows << rowOf(q);
    return true;
}

bool RequestRecordStore::finish(qint64 id, RequestState state, const QString &reason,
                                const QString &answer)
{
    if (!ready())
        return false;
    Query q(&connection);
    // Open keeps the record open for a later settle but stores the outcome and clears both beats.
    // alive then turns 0 at once, so the record can be settled without waiting out
    // RequestAliveSeconds.
    if (state == RequestState::Open)
        return run(q,
                   QStringLiteral("update yb_inflight_request set reason=:reason,answer=:answer,"
                                  "beat_at=null,beat_utc=null where id=:id and state=0"),
                   {{QStringLiteral(":reason"), stores::boundText(reason.left(200))},
                    {QStringLiteral(":answer"), stores::boundText(answer)},
                    {QStringLiteral(":id"), id}});
    // Any final state frees open_key and stamps closed_at with the client's clock. Because of
    // state=0, a record already closed is not rewritten, and run still returns true when no row
    // matched.
    return run(q,
               QStringLiteral("update yb_inflight_request set state=:state,open_key=null,"
                              "reason=:reason,answer=:answer,closed_at=:now,beat_at=null,"
                              "beat_utc=null where id=:id and state=0"),
               {{QStringLiteral(":state"), int(state)},
                {QStringLiteral(":reason"), stores::boundText(reason.left(200))},
                {QStringLiteral(":answer"), stores::boundText(answer)},
                {QStringLiteral(":now"), QDateTime::currentDateTime()},
                {QStringLiteral(":id"), id}});
}

bool RequestRecordStore::beat(qint64 id)
{
    if (!ready())
        return false;
    Query q(&connection);
    // Only rows still carrying beat_utc are beaten, so after finish or closeAccepted cleared the
    // beats, a late beat does not make the record alive again.
    return run(q,
               QStringLiteral("update yb_inflight_request set %1 where id=:id and state=0 and "
                              "beat_utc is not null")
                   .arg(beatNow(dialectOf(connection))),
               {{QStringLiteral(":id"), id}});
}

int RequestRecordStore::closeAccepted(Query &query, qint64 id)
{
    // Sets state 1 through Idb on the caller's query, alongside the caller's own statements; a
    // record already closed is left as it is.
    return Idb::instance().Exec(
        query,
        QStringLiteral("update yb_inflight_request set state=1,open_key=null,closed_at=:now,"
                       "beat_at=null,beat_utc=null where id=:id and state=0"),
        {{QStringLiteral(":now"), QDateTime::currentDateTime()}, {QStringLiteral(":id"), id}});
}

int RequestRecordStore::ensureTable(Query &query)
{
    // Runs the same creation and column steps as ready, but through Idb, so failures are shown,
    // and with the current session's dialect.
    if (Idb::instance().Exec(query, tableDdl(currentDialect())) != 0)
        return -1;
    for (const AddedColumn &column : AddedColumns) {
        // Each probe uses a fresh query on the same connection, so its failure leaves the caller's
        // query untouched.
        Query probe(query.connection());
        probe.setSql(column.probe);
        if (!probe.open() && Idb::instance().Exec(query, column.add) != 0)
            return -1;
    }
    return 0;
}

int RequestRecordStore::openRows(Query &query, const QStringList &infnos)
{
    if (ensureTable(query) != 0)
        return -1;
    Bindings values;
    QString sql = QStringLiteral("select %1%2 from yb_inflight_request where state=0")
                      .arg(Columns, sendingColumn(currentDialect()));
    // An empty list means every open row; otherwise infno must be one of the bound names.
    if (!infnos.isEmpty())
        sql += QStringLiteral(" and infno in (%1)").arg(inList(infnos, values));
    // Oldest sent first, with id breaking ties between rows of one moment.
    return Idb::instance().Open(query, sql + QStringLiteral(" order by sent_at,id"), values);
}

int RequestRecordStore::openRow(Query &query, qint64 id)
{
    if (ensureTable(query) != 0)
        return -1;
    // Returns the row whatever its state, with sending computed as in the list.
    return Idb::instance().Open(query,
                                QStringLiteral("select %1%2 from yb_inflight_request where id=:id")
                                    .arg(Columns, sendingColumn(currentDialect())),
                                {{QStringLiteral(":id"), id}});
}

int RequestRecordStore::settle(Query &query, qint64 id, RequestState state, const QString &opter,
                               const QString &workstation, const QString &note)
{
    // The text added to the stored reason is "；" and the note when one is given, then "；确认于" and
    // the workstation; an empty note leaves only the second part.
    const QString added = (note.isEmpty() ? QString() : QStringLiteral("；") + note)
                          + QStringLiteral("；确认于") + workstation;
    // Settles only a still open record whose run is not alive, by the same test the list shows;
    // the operator and the moment go to settled_by, settled_at and closed_at.
    const int result = Idb::instance().Exec(
        query,
        QStringLiteral("update yb_inflight_request set state=:state,open_key=null,"
                       "settled_by=:opter,settled_at=:now,closed_at=:now2,"
                       "reason=concat(reason,:where) where id=:id and state=0 and (%1)=0")
            .arg(alive(currentDialect())),
        {{QStringLiteral(":state"), int(state)},
         {QStringLiteral(":opter"), stores::boundText(opter)},
         {QStringLiteral(":now"), QDateTime::currentDateTime()},
         {QStringLiteral(":now2"), QDateTime::currentDateTime()},
         {QStringLiteral(":where"), added},
         {QStringLiteral(":id"), id}});
    if (result != 0)
        return result;
    // When no row changed (already closed, still sending, or no such id) the result is -1 with
    // nothing shown, since the statement itself succeeded.
    return query.rowsAffected() > 0 ? 0 : -1;
}

RequestRecordRow RequestRecordStore::rowOf(const Query &query)
{
    RequestRecordRow r;
    // id is read as text and converted with toLongLong, so a value that is not a number gives 0.
    r.id = query.field(QStringLiteral("id")).asString().toLongLong();
    r.infno = query.field(QStringLiteral("infno")).asString();
    r.msgid = query.field(QStringLiteral("msgid")).asString();
    r.itemKey = query.field(QStringLiteral("item_key")).asString();
    r.itemKind = query.field(QStringLiteral("item_kind")).asString();
    r.itemData = query.field(QStringLiteral("item_data")).asString();
    r.itemText = query.field(QStringLiteral("item_text")).asString();
    r.request = query.field(QStringLiteral("request")).asString();
    r.opter = query.field(QStringLiteral("opter")).asString();
    r.workstation = query.field(QStringLiteral("workstation")).asString();
    r.sentAt = query.field(QStringLiteral("sent_at")).asDateTime();
    r.state = query.field(QStringLiteral("state")).asInteger();
    r.reason = query.field(QStringLiteral("reason")).asString();
    r.answer = query.field(QStringLiteral("answer")).asString();
    // sending is true only when the read had the column and it holds 1; the reads of findOpenClaim
    // and openOthers lack it, so their rows show false.
    r.sending = query.hasField(QStringLiteral("sending"))
                && query.field(QStringLiteral("sending")).asInteger() == 1;
    return r;
}

} // namespace htsys::db
