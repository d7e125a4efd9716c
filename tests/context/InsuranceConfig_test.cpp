// The organisation's insurance configuration loaded from the host tables.
#include "Dialogs.h"
#include "Gbk.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include <functional>

using namespace htsys;

class InsuranceConfigTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
        ASSERT_TRUE(database->run(
            "insert into tw_group values (1,'杭州康宁');"
            "insert into tr_person (pid,work_no,pname,uid,orgid) values (1,'001','张三',1,1);"));
    }
    void unit(const QString &columns, const QString &values)
    {
        ASSERT_TRUE(database->run("delete from tr_unit; insert into tr_unit (uid,orgid," + columns
                                  + ") values (1,1," + values + ")"));
    }
};

TEST_F(InsuranceConfigTest, SchemeFlagsFollowTheBinaryDigitsOfIsyb)
{
    struct Case
    {
        int isyb;
        bool city, province, cross;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, false, false},
                 {4, true, false, false}, {3, true, true, false},  {6, true, true, false},
                 {5, true, false, true},  {7, true, true, true},    {9, true, false, false},
                 {14, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isyb);
        ctx().InstitutionCode.clear();
        ctx().PoolingAreaCode = "old";
        ctx().ProvinceAreaCode.clear();
        ctx().CrossRegionAreaCode.clear();
        unit("note,isyb,uname,tcbm,tcbm_sheng,tcbm_yd,yburl",
             QString("'H33010500001',%1,'杭州康宁','330105','339900','330000','http://x/'").arg(c.isyb));
        ASSERT_EQ(LoadInsuranceConfig("001"), 0);
        EXPECT_EQ(ctx().PoolingAreaCode, c.city ? "330105" : "");
        EXPECT_EQ(ctx().ProvincialFlag, c.province ? 1 : 0);
        EXPECT_EQ(ctx().ProvinceAreaCode, c.province ? "339900" : "");
        EXPECT_EQ(ctx().CrossRegionAreaCode, c.cross ? "330000" : "");
    }
    EXPECT_EQ(IntToBinaryString(6), "110");
    EXPECT_EQ(IntToBinaryString(0), "0");
    EXPECT_EQ(IntToBinaryString(-1), "1-");
}

TEST_F(InsuranceConfigTest, UnitNameJoinsGroupAndUnitUnlessEqual)
{
    struct Case
    {
        const char *uname;
        const char *expected;
    } cases[] = {{"杭州康宁", "杭州康宁"}, {"一店", "杭州康宁一店"}};
    for (const Case &c : cases) {
        ctx().InstitutionCode.clear();
        unit("note,isyb,uname,yburl", QString("'P33010500001',1,'%1','http://x/'").arg(c.uname));
        ASSERT_EQ(LoadInsuranceConfig("001"), 0);
        EXPECT_EQ(ctx().UnitName, c.expected);
        EXPECT_EQ(ctx().InsuranceOperatorName, "张三");
    }
}

TEST_F(InsuranceConfigTest, EnvelopeDefaultsAndValuesReadOnce)
{
    home->write("new_yb.ini", "[isshengyb]\nqdlx=1\n[new_yb]\nxthj=99\n");
    unit("note,isyb,uname,yburl,infver,recer_sys_code,signtype,`unicode`,skey,secret",
         "'H1',1,'u','http://a/','','','',1,'k\"1','s\\\\2'");
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    EXPECT_EQ(ctx().PlatformUrl, "http://a/");
    EXPECT_EQ(ctx().InterfaceVersion, "V1.0");
    EXPECT_EQ(ctx().ReceiverSysCode, "FSI_LOCAL");
    EXPECT_EQ(ctx().SignType, "SM3");
    EXPECT_EQ(ctx().UnicodeMode, 1);
    EXPECT_EQ(ctx().SignInMode, 1);
    EXPECT_EQ(ctx().SystemEnvMode, 99);
    // A quote or backslash in the credentials still gives valid JSON.
    const auto key = nlohmann::json::parse(ctx().PlatformKeyJson.toStdString());
    EXPECT_EQ(key["key"], "k\"1");
    EXPECT_EQ(key["secret"], "s\\2");
    EXPECT_TRUE(ctx().PlatformKeyJson.startsWith("{\"key\":"));

    // Loaded: nothing is read again, even after the unit changed.
    unit("note,isyb,uname,yburl", "'H2',1,'u','http://b/'");
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    EXPECT_EQ(ctx().InstitutionCode, "H1");
    // A reload keeps the platform values once the address is set.
    ctx().InstitutionCode.clear();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    EXPECT_EQ(ctx().InstitutionCode, "H2");
    EXPECT_EQ(ctx().PlatformUrl, "http://a/");
    EXPECT_EQ(ctx().UnicodeMode, 1);
}

TEST_F(InsuranceConfigTest, MissingAddressWarnsButCountsAsLoaded)
{
    dialogs->answer(IDOK);
    unit("note,isyb,uname,yburl", "'H1',1,'u',''");
    EXPECT_EQ(LoadInsuranceConfig("001"), -1);
    ASSERT_EQ(dialogs->messages(), QStringList{"请点【医保】【系统配置】设置医保服务器地址！"});
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(ctx().InstitutionCode, "H1");
}

TEST_F(InsuranceConfigTest, NoUnitRowLeavesTheConfigurationNotLoaded)
{
    EXPECT_EQ(LoadInsuranceConfig("001"), 0);
    EXPECT_TRUE(ctx().InstitutionCode.isEmpty());
    EXPECT_TRUE(ctx().UnitName.isEmpty());
}

TEST_F(InsuranceConfigTest, ColumnsThatMayBeMissingGiveTheirDefaults)
{
    ASSERT_TRUE(database->run("create table tr_unit_full like tr_unit"));
    struct Case
    {
        const char *column;
        std::function<void()> check;
    } cases[] = {
        {"fp_fs",
         [] {
             EXPECT_EQ(ctx().FpMode, 0);
         }},
        {"face_inter",
         [] {
             EXPECT_EQ(ctx().FaceInterface, 0);
         }},
        {"`unicode`",
         [] {
             EXPECT_EQ(ctx().UnicodeMode, 0);
         }},
        {"cert_type",
         [] {
             EXPECT_EQ(ctx().CertType, "");
         }},
        {"signtype",
         [] {
             EXPECT_EQ(ctx().SignType, "SM3");
         }},
        {"recer_sys_code",
         [] {
             EXPECT_EQ(ctx().ReceiverSysCode, "FSI_LOCAL");
         }},
        {"infver",
         [] {
             EXPECT_EQ(ctx().InterfaceVersion, "V1.0");
         }},
        {"dzpzurl",
         [] {
             EXPECT_EQ(ctx().VoucherUrl, "");
         }},
        {"card_type",
         [] {
             EXPECT_EQ(ctx().CardType, "");
         }},
        {"tcbm_sheng",
         [] {
             EXPECT_EQ(ctx().ProvinceAreaCode, "");
         }},
        {"tcbm_yd",
         [] {
             EXPECT_EQ(ctx().CrossRegionAreaCode, "");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        ASSERT_TRUE(database->run(
            QString(
                "drop table tr_unit; create table tr_unit like tr_unit_full;"
                "insert into tr_unit "
                "(uid,orgid,note,isyb,uname,tcbm,skey,secret,tcbm_sheng,tcbm_yd,"
                "card_type,yburl,dzpzurl,infver,recer_sys_code,signtype,`unicode`,cert_type,face_"
                "inter,fp_fs)"
                " values "
                "(1,1,'H1',7,'u','330105','k','s','339900','330000','c','http://a/','http://v/',"
                "'V2.0','R','SHA256',1,'02',1,2);"
                "alter table tr_unit drop column %1")
                .arg(c.column)));
        ctx().InstitutionCode.clear();
        ctx().PlatformUrl.clear();
        ctx().ProvinceAreaCode = ctx().CrossRegionAreaCode = "old";
        ctx().FpMode = ctx().FaceInterface = ctx().UnicodeMode = 9;
        EXPECT_EQ(LoadInsuranceConfig("001"), 0);
        EXPECT_EQ(ctx().InstitutionCode, "H1");
        EXPECT_EQ(ctx().PlatformUrl, "http://a/");
        c.check();
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
    }
}

TEST_F(InsuranceConfigTest, AMissingRequiredColumnIsNamedAndNothingLoads)
{
    ASSERT_TRUE(database->run("create table tr_unit_full like tr_unit"));
    for (const char *column : {"note", "isyb", "uname", "tcbm", "skey", "secret", "yburl"}) {
        SCOPED_TRACE(column);
        ASSERT_TRUE(database->run(
            QString("drop table tr_unit; create table tr_unit like tr_unit_full;"
                    "insert into tr_unit (uid,orgid,note,isyb,uname,tcbm,skey,secret,yburl)"
                    " values (1,1,'H1',1,'u','330105','k','s','http://a/');"
                    "alter table tr_unit drop column %1")
                .arg(column)));
        ctx().InstitutionCode.clear();
        ctx().PlatformUrl.clear();
        dialogs->clear();
        dialogs->answer(IDOK);
        EXPECT_EQ(LoadInsuranceConfig("001"), -1);
        EXPECT_TRUE(ctx().InstitutionCode.isEmpty());
        EXPECT_TRUE(ctx().PlatformUrl.isEmpty());
        EXPECT_TRUE(ctx().PlatformKeyJson.isEmpty());
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
        EXPECT_TRUE(dialogs->dialogs()[0].text.contains(QString("tr_unit.") + column))
            << dialogs->dialogs()[0].text.toStdString();
        const QString log = gbk::decode(
            home->read("LOG/" + QFileInfo(tradeLogPath("new", QDate::currentDate())).fileName()));
        EXPECT_TRUE(log.contains(QString("tr_unit.") + column)) << log.toStdString();
    }
}
