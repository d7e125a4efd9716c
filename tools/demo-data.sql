-- The demo organisation: one clinic (institution code beginning "H") and one operator.
INSERT INTO tw_group (_id, orgname) VALUES (1, '康宁诊所');
INSERT INTO tr_person (pid, work_no, pname, uid, orgid) VALUES (1, '001', '张医生', 1, 1);
INSERT INTO tr_login (pid, work_no, rights) VALUES (1, '001', '');
-- No default certificate type: the card dialog reads the first type (the voucher) as it opens.
INSERT INTO tr_unit (uid, orgid, uname, note, isyb, tcbm, skey, secret, tcbm_sheng, tcbm_yd,
                     card_type, yburl, dzpzurl, infver, recer_sys_code, signtype, `unicode`,
                     cert_type, face_inter, fp_fs)
VALUES (1, 1, '康宁诊所', 'H33010500001', 1, '330105', 'demo-key', 'demo-secret', '339900',
        '330000', '', '@PLATFORM_URL@', '', 'V1.0', 'FSI_LOCAL', 'SM3', 0, '', 0, 0);
INSERT INTO tp_flowpara (id, value, orgid, isdisplay, name) VALUES
  (225, 1, 1, 1, '表格本地排序'), (226, 1, 1, 1, '表格标题按钮');
-- The certificate types of the code dictionary, offered by the interface settings page.
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('mdtrt_cert_type', '01', '医保电子凭证', 1), ('mdtrt_cert_type', '02', '居民身份证', 1),
  ('mdtrt_cert_type', '03', '社会保障卡', 1);
-- The codes the service-query tab lists: insurance types, medical types, application types.
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('insutype', '310', '职工基本医疗保险', 1), ('insutype', '390', '城乡居民基本医疗保险', 1),
  ('med_type', '11', '普通门诊', 1), ('med_type', '14', '门诊慢特病', 1),
  ('biz_appy_type', '01', '门诊慢特病定点', 1), ('biz_appy_type', '02', '普通门诊定点', 1);
-- Two insured settlements of today for the fee list: a visit of 王小明 paid by voucher whose
-- host sale lists its batches, and a cash visit of 李华. A store of the organisation.
UPDATE tr_unit SET simple_no = '0', state = 1, inner_type = 3, unit_no = '01' WHERE uid = 1;
INSERT INTO yb_prn_baseinfo (psn_no, psn_cert_type, certno, psn_name, gend, brdy, age, insutype,
                             psn_type, insuplc_admdvs, cardtype, vircardno) VALUES
  ('33000000000000001', '01', '330105199001011234', '王小明', '1', '1990-01-01', 35, '310', '11',
   '330105', '01', 'V330105001'),
  ('33000000000000002', '01', '330105198204052345', '李华', '2', '1982-04-05', 43, '390', '11',
   '330105', '02', '330105198204052345');
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES ('psn_type', '11', '在职', 1);
INSERT INTO yb_mzjs_gjpt (orgid, uid, yylsh, jzlsh, mdtrt_id, num, jslsh, hoscode, ylfze, jsrq2,
    zfje, cxjzf, zlje, lzylf, tcjj, ybjjzf, grzfje, acct_pay, xjzf, balc, insutype, clr_type,
    yllb, clr_optins, psn_type, cvlserv_flag, certno, jylx, grbh, jbr1, tfbz, czbz) VALUES
  (1, 1, 'H33010500001202501010001', 'JZ0001', 'MD0001', 'FP0001', 'JS0001', 'H33010500001',
   58.60, NOW(), 2.00, 0, 1.20, 55.40, 36.00, 36.00, 22.60, 10.00, 12.60, 380.00, '310', '11',
   '11', '330105', '11', '0', '330105199001011234', 0, '33000000000000001', '001', '', 0),
  (1, 1, 'H33010500001202501010002', 'JZ0002', 'MD0002', 'FP0002', 'JS0002', 'H33010500001',
   26.00, NOW(), 26.00, 0, 0, 0, 0, 0, 26.00, 0, 26.00, 0, '390', '11', '140101', '330105',
   '11', '0', '330105198204052345', 0, '33000000000000002', '001', '', 0);
INSERT INTO yb_card_bz (zxlsh, kbz, insuplc_admdvs) VALUES ('JS0001', '01', '330105');
INSERT INTO yb_mzjsmx (orgid, uid, num, xyf, zcy, cyf) VALUES
  (1, 1, 'H33010500001202501010001', 46.60, 12.00, 0);
INSERT INTO tr_matecode (gid, goodsno, comname, unit, prod_uid) VALUES
  (2001, 'SP0001', '阿莫西林胶囊', '盒', 9), (2002, 'SP0002', '感冒灵颗粒', '盒', 9),
  (2003, 'SP0003', '布洛芬缓释胶囊', '盒', 9);
INSERT INTO qv_manufacturers (mid, manu_name) VALUES (9, '康民制药');
INSERT INTO kc22_new (yylsh, jzlsh, xmlb, sflb, cfh, cflsh, gid, ybcode, comname, kfsl, kfdj,
                      kfdw, jx, gg, je, zlje, zfje, lzje, ypdj, zlbl) VALUES
  ('H33010500001202501010001', 'JZ0001', '1', '11', 'CF01', '1', 2001, 'XJ01CAA040E001',
   '阿莫西林胶囊', 2, 12.30, '盒', '胶囊', '0.25g*24粒', 24.60, 0, 0, 24.60, '01', 0),
  ('H33010500001202501010001', 'JZ0001', '1', '12', 'CF01', '2', 2002, 'ZA01AAG0123010',
   '感冒灵颗粒', 1, 12.00, '盒', '颗粒剂', '10g*9袋', 12.00, 1.20, 0, 10.80, '02', 0.1),
  ('H33010500001202501010001', 'JZ0001', '1', '11', 'CF01', '3', 2003, 'XN02BEB024E001',
   '布洛芬缓释胶囊', 1, 22.00, '盒', '胶囊', '0.3g*20粒', 22.00, 0, 2.00, 20.00, '02', 0);
INSERT INTO td_sale_head (id, jylsh, num, oper_date, uid, orgid) VALUES
  (101, 'H33010500001202501010001', 'XS0001', NOW(), 1, 1);
INSERT INTO td_sale_voice (id, itemid, num, gid, batchid, amount, batch_no, scflag) VALUES
  (101, 1, 'XS0001', 2001, 1, 2, '230915', 99), (101, 2, 'XS0001', 2002, 2, 1, '231102', 99),
  (101, 3, 'XS0001', 2003, 3, 1, '230720', 99);
-- Clearing and fund settlement lists: the clearing types and ways, the codes the list names,
-- the patient files of the two persons and the diagnoses of their visits.
INSERT INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('clr_type', '11', '门诊', 1), ('clr_type', '41', '药店购药', 1),
  ('clr_way', '1', '按项目', 1), ('clr_way', '2', '按病种', 1),
  ('nat_regn_code', 'CHN', '中国', 1), ('prfs', '17', '职员', 1), ('prfs', '90', '其他', 1);
INSERT INTO tr_member (cardno, uname, members, gj, zy, address, dwname, yzbm, LXRXM, lxrgx,
                       lxrdh) VALUES
  ('BA0001', '王小明', '33000000000000001', 'CHN', '17', '杭州市西湖区文三路1号', '杭州某公司',
   '310000', '王大明', '1', '13800000001'),
  ('BA0002', '李华', '33000000000000002', 'CHN', '90', '杭州市上城区解放路8号', '', '310001',
   '', '', '');
INSERT INTO yb_diag (mdtrt_id, diag_type, diag_code, diag_name, vali_flag) VALUES
  ('MD0001', 1, 'J06.900', '急性上呼吸道感染', '1'),
  ('MD0002', 3, 'A04.01.01', '眩晕病', '1'), ('MD0002', 1, 'I10.x00', '高血压', '1');
-- Reconciliation: yesterday's two settlements, which the simulator's centre has as well, and
-- a settlement of today removed locally (listed on red in the detail comparison).
INSERT INTO yb_mzjs_gjpt (orgid, uid, yylsh, jzlsh, mdtrt_id, num, jslsh, hoscode, ylfze, jsrq2,
    ybjjzf, acct_pay, xjzf, insutype, clr_type, yllb, clr_optins, grbh, tfbz, czbz) VALUES
  (1, 1, 'H33010500001202501000001', 'YJZ0001', 'YMD0001', 'YFP0001', 'YJS0001', 'H33010500001',
   30.00, NOW() - INTERVAL 1 DAY, 20.00, 5.00, 5.00, '310', '11', '11', '330105',
   '33000000000000001', '', 0),
  (1, 1, 'H33010500001202501000002', 'YJZ0002', 'YMD0002', 'YFP0002', 'YJS0002', 'H33010500001',
   12.00, NOW() - INTERVAL 1 DAY, 6.00, 0, 6.00, '390', '11', '11', '330105',
   '33000000000000002', '', 0),
  (1, 1, 'H33010500001202501010009', 'JZ0009', 'MD0009', 'FP0009', 'JS0009', 'H33010500001',
   99.00, NOW(), 80.00, 0, 19.00, '310', '11', '11', '330105', '33000000000000002', '', -1);
