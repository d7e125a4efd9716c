-- The patient files the settlement lists open (the persons of this month's settlements), the
-- code lists and card classes of a patient file, and the health profile of the person the
-- first list names.
INSERT IGNORE INTO yb_dmzd_new (dmlb, dmsb, dmmc, state) VALUES
  ('naty', '01', '汉族', 1), ('naty', '02', '蒙古族', 1),
  ('mrg_stas', '10', '未婚', 1), ('mrg_stas', '20', '已婚', 1),
  ('patn_cert_type', '01', '居民身份证', 1), ('patn_cert_type', '03', '护照', 1),
  ('patn_rlts', '1', '配偶', 1), ('patn_rlts', '2', '子', 1), ('patn_rlts', '9', '其他', 1);
INSERT IGNORE INTO qv_cardclass (card_type, card_name, orgid) VALUES
  ('1', '普通卡', 0), ('2', '贵宾卡', 0);
UPDATE tr_member SET orgid = 1, sex = '男', birthday = '1990-01-01', profession = '17',
  postcode = '310000', certif = '01', certif_no = '330105199001011234', phone = '13800000009',
  mobile = '13800000001', ybcard = '1', sr = 35, ageunit = '岁', spelcode = 'WXM', lever = '1',
  mzdm = '01', gjdm = 'CHN', hyzk = '20', gzdwdz = '杭州市西湖区文二路9号', gzddyb = '310012',
  brhkdz = '杭州市西湖区文三路1号', lxdhlbdm = '01', lxryhzgx = '1', lxrdz = '杭州市西湖区文三路1号',
  kh = 'A33010500001' WHERE cardno IN ('BA0001', 'BL0001');
UPDATE tr_member SET orgid = 1, sex = '女', birthday = '1982-04-05', profession = '90',
  certif = '01', certif_no = '330105198204052345', mobile = '13800000002', ybcard = '1', sr = 43,
  ageunit = '岁', spelcode = 'LH', lever = '1', mzdm = '01', gjdm = 'CHN', hyzk = '20',
  lxdhlbdm = '01', lxryhzgx = '9' WHERE cardno = 'BA0002';
-- 王小明's health profiles (both his cards), found by the record editor by card number and by the health page by
-- member id.
INSERT INTO tr_health (cardno, orgid, binglihao, ABO, RH, JBS, GMS, SG, TZ, CREATEDATE, EDITDATE)
SELECT cardno, 1, CAST(id AS CHAR), '1', '2', '高血压病史五年', '青霉素过敏', 172.5, 68.0, NOW(), NOW()
FROM tr_member WHERE cardno IN ('BA0001', 'BL0001')
ON DUPLICATE KEY UPDATE binglihao = VALUES(binglihao), JBS = VALUES(JBS), GMS = VALUES(GMS),
  SG = VALUES(SG), TZ = VALUES(TZ), CREATEDATE = NOW(), EDITDATE = NOW();
