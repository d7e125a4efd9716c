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

#include <tuple>
#include <utility>

using namespace htsys;

// Every test starts from a connected module with one group row and one operator whose work number
// is "001"; that operator's uid and orgid of 1 match every unit row written below, so
// LoadInsuranceConfig("001") finds that unit.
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
    // A unit row with every column set, then one column dropped from the table.
    void fullUnitWithout(const char *column)
    {
        // The untouched tr_unit layout is copied once into tr_unit_full, so each later call
        // rebuilds tr_unit with all columns before dropping the named one; without the copy a
        // second call would drop a column from an already shortened table.
        if (database->scalar("show tables like 'tr_unit_full'").isEmpty()) {
            ASSERT_TRUE(database->run("create table tr_unit_full like tr_unit"));
        }
        ASSERT_TRUE(database->run(
            QString("drop table tr_unit; create table tr_unit like tr_unit_full;"
                    "insert into tr_unit (uid,orgid,note,isyb,uname,tcbm,skey,secret,tcbm_sheng,"
                    "tcbm_yd,card_type,yburl,dzpzurl,infver,recer_sys_code,signtype,`unicode`,"
                    "cert_type,face_inter,fp_fs) values (1,1,'H1',7,'u','330105','k','s','339900',"
                    "'330000','c','http://a/','http://v/','V2.0','R','SHA256',1,'02',1,2);"
                    "alter table tr_unit drop column %1")
                .arg(column)));
    }
    void unit(const QString &columns, const QString &values)
    {
        // Deleting first leaves exactly one unit row; columns and values are spliced in after uid
        // and orgid, both 1, so callers pass them as matching comma-separated lists.
        ASSERT_TRUE(database->run("delete from tr_unit; insert into tr_unit (uid,orgid," + columns
                                  + ") values (1,1," + values + ")"));
    }
};

TEST_F(InsuranceConfigTest, SchemeFlagsFollowTheBinaryDigitsOfIsyb)
{
    struct Case
    {
        int isyb;
        // The expected flags read IntToBinaryString(isyb) from its first digit: the first gives
        // the city code, the second the province, the third cross-region; worked: 6 is "110", so
        // city and province but no cross-region, 9 is "1001", so city only, and 0 gives none.
        bool city, province, cross;
    } cases[] = {{0, false, false, false}, {1, true, false, false}, {2, true, false, false},
                 {4, true, false, false},  {3, true, true, false},  {6, true, true, false},
                 {5, true, false, true},   {7, true, true, true},   {9, true, false, false},
                 {14, true, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.isyb);
        // Clearing InstitutionCode makes every pass load again, since a context that already has
        // one is not read a second time.
        ctx().InstitutionCode.clear();
        // Presetting "old" shows that isyb 0 overwrites the pooling code with an empty string
        // instead of leaving it in place.
        ctx().PoolingAreaCode = "old";
        ctx().ProvinceAreaCode.clear();
        ctx().CrossRegionAreaCode.clear();
        unit("note,isyb,uname,tcbm,tcbm_sheng,tcbm_yd,yburl",
             QString("'H33010500001',%1,'杭州康宁','330105','339900','330000','http://x/'")
                 .arg(c.isyb));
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
        // The operator name comes from the tr_person row that the work number finds.
        EXPECT_EQ(ctx().InsuranceOperatorName, "张三");
    }
}

TEST_F(InsuranceConfigTest, EnvelopeDefaultsAndValuesReadOnce)
{
    // These ini values end up in SignInMode and SystemEnvMode, as checked below.
    home->write("new_yb.ini", "[isshengyb]\nqdlx=1\n[new_yb]\nxthj=99\n");
    // Empty infver, recer_sys_code and signtype are replaced by defaults on load; the SQL literals
    // store a key containing a double quote and a secret containing one backslash.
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
    // UnicodeMode keeps 1 even though the new row does not set `unicode`.
    EXPECT_EQ(ctx().UnicodeMode, 1);
}

TEST_F(InsuranceConfigTest, MissingAddressWarnsButCountsAsLoaded)
{
    // Queues the answer for the one box this load shows.
    dialogs->answer(IDOK);
    unit("note,isyb,uname,yburl", "'H1',1,'u',''");
    // An empty yburl makes the load return -1 after a box, yet InstitutionCode is already filled,
    // so a later call treats the configuration as loaded.
    EXPECT_EQ(LoadInsuranceConfig("001"), -1);
    ASSERT_EQ(dialogs->messages(), QStringList{"请点【医保】【系统配置】设置医保服务器地址！"});
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(ctx().InstitutionCode, "H1");
}

TEST_F(InsuranceConfigTest, NoUnitRowLeavesTheConfigurationNotLoaded)
{
    // With no unit row the call still returns 0 but fills nothing, so InstitutionCode stays empty
    // and the next call tries again.
    EXPECT_EQ(LoadInsuranceConfig("001"), 0);
    EXPECT_TRUE(ctx().InstitutionCode.isEmpty());
    EXPECT_TRUE(ctx().UnitName.isEmpty());
}

// The work number is a bound value: quotes, a backslash or SQL in it find only its own row.
TEST_F(InsuranceConfigTest, TheWorkNumberFindsOnlyItsOwnOperator)
{
    unit("note,isyb,uname,tcbm,yburl", "'H1',1,'u','330105','http://a/'");
    ASSERT_TRUE(database->run("insert into tr_person (pid,work_no,pname,uid,orgid) values "
                              "(2,'o\\'1\\\\','李四',1,1)"));
    struct Case
    {
        const char *workNo;
        const char *institution;
        const char *operatorName;
    };
    const Case cases[] = {
        {"o'1\\", "H1", "李四"},
        {"x' or '1'='1", "", ""},
        {"\\' or 1=1 -- ", "", ""},
    };
    // The two other cases are shaped to widen a where clause built by joining strings; as bound
    // values they match no work number, so the call returns 0 with both fields left empty.
    for (const Case &c : cases) {
        ctx().InstitutionCode.clear();
        ctx().InsuranceOperatorName.clear();
        EXPECT_EQ(LoadInsuranceConfig(QString::fromUtf8(c.workNo)), 0) << c.workNo;
        EXPECT_EQ(ctx().InstitutionCode, c.institution) << c.workNo;
        EXPECT_EQ(ctx().InsuranceOperatorName, c.operatorName) << c.workNo;
    }
}

TEST_F(InsuranceConfigTest, ColumnsThatMayBeMissingGiveTheirDefaults)
{
    // Member pointers let one loop check each missing column against the context field that column
    // would fill.
    const std::pair<const char *, int ModuleContext::*> integers[] = {
        {"fp_fs", &ModuleContext::FpMode},
        {"face_inter", &ModuleContext::FaceInterface},
        {"`unicode`", &ModuleContext::UnicodeMode},
    };
    const std::tuple<const char *, QString ModuleContext::*, const char *> texts[] = {
        {"cert_type", &ModuleContext::CertType, ""},
        {"signtype", &ModuleContext::SignType, "SM3"},
        {"recer_sys_code", &ModuleContext::ReceiverSysCode, "FSI_LOCAL"},
        {"infver", &ModuleContext::InterfaceVersion, "V1.0"},
        {"dzpzurl", &ModuleContext::VoucherUrl, ""},
        {"card_type", &ModuleContext::CardType, ""},
        {"tcbm_sheng", &ModuleContext::ProvinceAreaCode, ""},
        {"tcbm_yd", &ModuleContext::CrossRegionAreaCode, ""},
    };
    auto loadWithout = [this](const char *column) {
        fullUnitWithout(column);
        ctx().InstitutionCode.clear();
        ctx().PlatformUrl.clear();
        // Presetting "old" here and 9 for the integers shows that a missing column writes its
        // default over earlier values instead of keeping them.
        ctx().ProvinceAreaCode = ctx().CrossRegionAreaCode = "old";
        ctx().FpMode = ctx().FaceInterface = ctx().UnicodeMode = 9;
        EXPECT_EQ(LoadInsuranceConfig("001"), 0);
        EXPECT_EQ(ctx().InstitutionCode, "H1");
        EXPECT_EQ(ctx().PlatformUrl, "http://a/");
        // A missing optional column shows no box and still loads the institution and the address.
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
    };
    for (const auto &[column, value] : integers) {
        SCOPED_TRACE(column);
        loadWithout(column);
        // Each missing integer column reads as 0.
        EXPECT_EQ(ctx().*value, 0);
    }
    for (const auto &[column, value, expected] : texts) {
        SCOPED_TRACE(column);
        loadWithout(column);
        EXPECT_EQ(ctx().*value, expected);
    }
}

TEST_F(InsuranceConfigTest, AMissingRequiredColumnIsNamedAndNothingLoads)
{
    // Each of these columns is required: without it the load returns -1 and sets none of the
    // institution, the address or the key.
    for (const char *column : {"note", "isyb", "uname", "tcbm", "skey", "secret", "yburl"}) {
        SCOPED_TRACE(column);
        fullUnitWithout(column);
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
        // Both the box and today's trade log name the column as tr_unit.<column>; the log is read
        // from LOG/ under home and decoded from GBK.
        const QString named = QString("tr_unit.") + column;
        EXPECT_TRUE(dialogs->dialogs()[0].text.contains(named));
        const QString log = gbk::decode(
            home->read("LOG/" + QFileInfo(tradeLogPath("new", QDate::currentDate())).fileName()));
        EXPECT_TRUE(log.contains(named)) << log.toStdString();
    }
}
