// The module as the benchmarks set it up: a temporary base folder, the test database checked
// and filled as a clinic's host tables are after a year or two, the context bound to it as the
// host's first call binds it, the simulator listening.
#pragma once

#include "AppPaths.h"
#include "Connection.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace htsys::bench {

// A temporary base folder installed as the module's base folder; the stand-in libraries find
// it through the environment.
class BenchHome
{
public:
    BenchHome()
    {
        AppPaths::setBaseDir(dir.path());
        qputenv("HTSYS_HOME", QFile::encodeName(dir.path()));
    }
    QString path() const { return dir.path(); }
    QString filePath(const QString &relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
};

// Whether the test database could be made; says why not.
inline bool ready(const test::TestDatabase &database)
{
    if (!database.ok())
        std::fprintf(stderr, "%s\n", qPrintable(database.error()));
    return database.ok();
}

// Whether the simulator listens, given the port its start() returned; says when not.
inline bool listening(int port)
{
    if (port == 0)
        std::fprintf(stderr, "the simulator could not listen\n");
    return port != 0;
}

// The host's tables as a busy clinic has them: 300 staff, 20,000 insured persons, and
// 200,000 settlements of 2023 with their sale documents and three sale lines each (already
// uploaded). Everything a benchmark works on is its own, in 2024; these rows are what the
// module's statements must find their way past.
inline bool fillHostTables(const test::TestDatabase &database)
{
    const char sql[] = R"(
set session max_recursive_iterations = 1000000;
insert into tr_person(pid,work_no,pname,uid,orgid,school,state)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 300)
  select 1000 + n, concat('E', lpad(n, 4, '0')), concat('职员', n), 1 + (n mod 4 = 0), 1,
         if(n mod 3 = 0, concat('11033010000', lpad(n, 4, '0')), ''), 1 from seq;
insert into yb_prn_baseinfo(psn_no,psn_cert_type,certno,psn_name,gend,insutype,psn_type,
                            insuplc_admdvs,cardtype)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 20000)
  select concat('33010000000000', lpad(n, 6, '0')), '01',
         concat('330102199001', lpad(n, 6, '0')), concat('参保人', n), 1 + n mod 2, '310',
         '11', '330100', '1' from seq;
insert into td_sale_head(id,num,uid,oper_date,acc_man,yscode,rylb,jylsh,orgid)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 200000)
  select 1000000 + n, concat('LS', lpad(n, 10, '0')), 1 + (n mod 4 = 0),
         timestamp('2023-01-01') + interval n * 150 second, 1000 + n mod 300,
         concat('职员', 1 + n mod 300), 0, concat('LY', lpad(n, 12, '0')), 1 from seq;
insert into td_sale_voice(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,
                          price,amount,scflag)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 600000)
  select 1000001 + (n - 1) div 3, 1 + (n * 7) mod 500, 1 + (n - 1) mod 3, 0, '230501',
         '2023-05-01', '2026-04-30', 1, 12.5, 1 + n mod 3, 99 from seq;
insert into yb_mzjs_gjpt(orgid,uid,yylsh,jzlsh,mdtrt_id,num,jslsh,hoscode,ylfze,jsrq2,ybjjzf,
                         acct_pay,xjzf,insutype,clr_type,yllb,clr_optins,certno,grbh,tfbz,czbz)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 200000)
  select 1, 1 + (n mod 4 = 0), concat('LY', lpad(n, 12, '0')), concat('LZ', lpad(n, 12, '0')),
         concat('LM', lpad(n, 12, '0')), concat('LS', lpad(n, 10, '0')),
         concat('LJ', lpad(n, 12, '0')), 'H33010000001', round(10 + (n mod 997) * 1.37, 2),
         timestamp('2023-01-01') + interval n * 150 second, round((n mod 997) * 0.91, 2),
         round((n mod 13) * 1.05, 2), round(10 + (n mod 997) * 0.46 - (n mod 13) * 1.05, 2),
         '310', '11', '11', '330100', concat('330102199001', lpad(1 + n mod 20000, 6, '0')),
         concat('33010000000000', lpad(1 + n mod 20000, 6, '0')), '', 0 from seq;
)";
    QString error;
    if (database.run(QString::fromUtf8(sql), &error))
        return true;
    std::fprintf(stderr, "the host tables could not be filled: %s\n", qPrintable(error));
    return false;
}

// The context's main connection on the test database.
inline ModuleContext &bindDatabase(const QString &connectionString)
{
    ensureModuleLoaded();
    ModuleContext &c = ctx();
    c.MainConnection = new db::Connection(connectionString);
    c.DbKind = GetDBKind(c.MainConnection->providerName());
    Idb::instance();
    return c;
}

// The signed-in operator 001 of organisation 1 and unit 1.
inline void bindOperator(ModuleContext &c)
{
    c.UserInfo.work_no = c.WorkNo = QStringLiteral("001");
    c.UserInfo.orgid = 1;
    c.UserInfo.uid = 1;
    c.UnitId = 1;
}

} // namespace htsys::bench
