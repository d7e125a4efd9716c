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
