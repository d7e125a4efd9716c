// The plain side of the benchmarks whose requests book: what the module writes around a request,
// written straight on the client libraries. The in-flight record through libmariadb (opened
// before the request leaves, closed with its answer), the local log row through sqlite3 (its own
// file with the log's table, index and settings, one prepared insert) and the day log's lines
// appended to a file kept open.
#pragma once

#include "BenchDatabase.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace htsys::bench {

// A text as a literal of a statement, escaped by the client library.
inline std::string literal(MYSQL *m, std::string_view text)
{
    std::string escaped(text.size() * 2 + 1, '\0');
    escaped.resize(mysql_real_escape_string(m, escaped.data(), text.data(), text.size()));
    return "'" + escaped + "'";
}

// "yyyy-MM-dd HH:mm:ss" of now, local time.
inline std::string localTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[20];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// The in-flight records of yb_inflight_request, with the columns the module writes.
class PlainRecords
{
public:
    explicit PlainRecords(MYSQL *m)
        : m(m)
    {}
    // The record of a request about to leave; its id, or 0 after saying why not.
    unsigned long long open(std::string_view infNo, std::string_view msgId, std::string_view key,
                            std::string_view request)
    {
        const std::string k = literal(m, key);
        const std::string sql
            = "insert into yb_inflight_request(infno,msgid,item_key,open_key,item_kind,item_data,"
              "item_text,request,opter,workstation,sent_at,state,reason) values("
              + literal(m, infNo) + "," + literal(m, msgId) + "," + k + "," + k + ",'',''," + k
              + "," + literal(m, request) + ",'001','bench','" + localTimeText() + "',0,'')";
        return runSql(m, sql) ? mysql_insert_id(m) : 0;
    }
    // The statement that closes a record as accepted (inside the caller's transaction).
    std::string acceptedStatement(unsigned long long id) const
    {
        return "update yb_inflight_request set state=1,open_key=null,closed_at='" + localTimeText()
               + "' where id=" + std::to_string(id) + " and state=0";
    }
    // Closes a record with the answer, as a booking outside an upload is closed.
    bool close(unsigned long long id, std::string_view answer)
    {
        return runSql(m, "update yb_inflight_request set state=1,open_key=null,reason='',answer="
                             + literal(m, answer) + ",closed_at='" + localTimeText()
                             + "' where id=" + std::to_string(id) + " and state=0");
    }

private:
    MYSQL *m;
};

// The local log: a file of its own with the table, index and settings of the module's.
class PlainLocalLog
{
public:
    explicit PlainLocalLog(const std::string &path)
    {
        if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
            return;
        sqlite3_busy_timeout(db, 10000);
        sqlite3_exec(db,
                     "pragma journal_mode=WAL; pragma synchronous=OFF;"
                     "create table if not exists ybrz(_id INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "hoscode varchar(20),rq datetime,jyh varchar(10),instr text,outstr text,bz "
                     "int); create index if not exists ybrz_rq on ybrz(rq)",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "insert into ybrz(hoscode,jyh,instr,outstr,rq)values(?,?,?,?,?)", -1,
                           &insert, nullptr);
    }
    ~PlainLocalLog()
    {
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }
    PlainLocalLog(const PlainLocalLog &) = delete;
    PlainLocalLog &operator=(const PlainLocalLog &) = delete;

    bool write(std::string_view code, std::string_view infNo, std::string_view request,
               std::string_view reply)
    {
        if (!insert)
            return false;
        const std::string time = localTimeText();
        const std::string_view values[] = {code, infNo, request, reply, time};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert, i + 1, values[i].data(), int(values[i].size()),
                              SQLITE_STATIC);
        const bool ok = sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
        return ok;
    }

private:
    sqlite3 *db = nullptr;
    sqlite3_stmt *insert = nullptr;
};

// The day log: one file kept open for appending, each batch of lines handed to the system
// before the program goes on (the request's lines before it leaves, the answer's after).
class PlainDayLog
{
public:
    explicit PlainDayLog(const std::string &path)
        : file(std::fopen(path.c_str(), "ab"))
    {}
    ~PlainDayLog()
    {
        if (file)
            std::fclose(file);
    }
    PlainDayLog(const PlainDayLog &) = delete;
    PlainDayLog &operator=(const PlainDayLog &) = delete;

    // The lines of a request about to leave: its start and the request.
    bool request(std::string_view infNo, std::string_view body)
    {
        const std::string clock = localTimeText().substr(11);
        return append(std::string(39, '=') + std::string(infNo) + "交易开始" + std::string(44, '=')
                      + "\r\n" + clock + "==> 入参：\r\n" + std::string(body) + "\r\n");
    }
    // The lines of its answer: the answer, the time taken, its end.
    bool answer(std::string_view infNo, std::string_view text,
                std::chrono::steady_clock::duration took)
    {
        const std::string clock = localTimeText().substr(11);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        return append(clock + "==> 出参：" + std::string(text) + "\r\n" + clock + "==> 耗时："
                      + std::to_string(ms / 1000) + "秒" + std::to_string(ms % 1000) + "毫秒\r\n"
                      + std::string(39, '=') + std::string(infNo) + "交易结束"
                      + std::string(44, '=') + "\r\n");
    }

private:
    bool append(const std::string &lines)
    {
        return file && std::fwrite(lines.data(), 1, lines.size(), file) == lines.size()
               && std::fflush(file) == 0;
    }
    std::FILE *file;
};

} // namespace htsys::bench
