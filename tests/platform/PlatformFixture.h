// A module bound to a test database with an organisation whose platform address is the
// simulator's, an operator "001" and, when asked, an open sign-in.
#pragma once

#include "Gbk.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "PlatformSimulator.h"
#include "stores/RequestRecordStore.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QFile>

namespace htsys::test {

class PlatformTest : public ModuleTest
{
protected:
    static constexpr const char *InstitutionCode = "H33010000001";

    void SetUp() override
    {
        ModuleTest::SetUp();
        sim.setInstitution(InstitutionCode);
        ASSERT_GT(sim.start(), 0);
        // The transport saves downloads and reads its settings below HTSYS_HOME.
        previousHome = qgetenv("HTSYS_HOME");
        qputenv("HTSYS_HOME", home->path().toLocal8Bit());
        connectModule();
        ASSERT_TRUE(database->run(organisationRows(QString::fromStdString(sim.baseUrl()))));
    }
    void TearDown() override
    {
        sim.stop();
        ModuleTest::TearDown();
        if (previousHome.isEmpty())
            qunsetenv("HTSYS_HOME");
        else
            qputenv("HTSYS_HOME", previousHome);
    }

    static QString organisationRows(const QString &url)
    {
        return QStringLiteral(
                   "insert into tw_group(_id,orgname) values(1,'城东');"
                   "insert into tr_unit(uid,orgid,uname,note,isyb,tcbm,skey,secret,tcbm_sheng,"
                   "tcbm_yd,yburl,infver,recer_sys_code,signtype,`unicode`) values(1,1,"
                   "'诊所','%1',7,'330100','sim-key','sim-secret','330000','339900','%2',"
                   "'V1.0','FSI_LOCAL','SM3',0);"
                   "insert into tr_person(pid,work_no,pname,uid,orgid) "
                   "values(1,'001','张三',1,1);")
            .arg(QLatin1String(InstitutionCode), url);
    }

    // An open sign-in of operator 001 at the simulator and in yb_qdjl_new.
    QString openSignIn()
    {
        const QString signNo = QString::fromStdString(sim.openSignIn("001"));
        EXPECT_TRUE(database->run(
            QStringLiteral("insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
                           " values(1,1,1,'001','%1',0,1,now())")
                .arg(signNo)));
        return signNo;
    }

    // Closes every open record of requests in flight, as if the operator had settled them as
    // not booked (for tables of cases that send the same item again).
    void forgetOpenRecords() const
    {
        EXPECT_TRUE(database->run(db::RequestRecordStore::tableDdl(db::Dialect::MySql)
                                  + ";update yb_inflight_request set state=5,open_key=null "
                                    "where state=0"));
    }

    // The open record of requests in flight (the latest; 0 when none).
    qint64 openRecord() const
    {
        return database->scalar("select ifnull(max(id),0) from yb_inflight_request where state=0")
            .toLongLong();
    }

    QString dayLog() const
    {
        QFile f(platformLogPath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    }

    sim::PlatformSimulator sim;
    QByteArray previousHome;
};

} // namespace htsys::test
