-- The payment tables and the cross-region page. The memo of each insurance type names the
-- fund its payments count under; today's first settlement has its fund row; three
-- cross-region settlements of today: the provincial service has YD0001 as here, YD0002 with
-- another amount, and lacks YD0004 (it holds YD0003 the clinic lacks).
UPDATE yb_dmzd_new SET memo = '保健基金' WHERE dmlb = 'insutype' AND dmsb = '310';
UPDATE yb_dmzd_new SET memo = '大病保险基金' WHERE dmlb = 'insutype' AND dmsb = '390';
INSERT INTO yb_fund_pay (orgid, uid, msgid, setl_id, fund_pay_type, fund_payamt,
                         fund_pay_type_name) VALUES
  (1, 1, 'H33010500001202501010001', 'JS0001', '310100', 36.00, '职工基本医疗保险统筹基金');
INSERT INTO yb_mzjs_gjpt (orgid, uid, yylsh, jzlsh, mdtrt_id, num, jslsh, hoscode, ylfze, jsrq2,
    ybjjzf, tcjj, acct_pay, xjzf, insutype, clr_type, yllb, clr_optins, grbh, tfbz, czbz) VALUES
  (1, 1, 'H33010500001202501020001', 'YDJZ0001', 'YDMD0001', 'YDFP0001', 'YD0001',
   'H33010500001', 120.00, NOW(), 90.00, 90.00, 0, 30.00, '310', '11', '11', '440100',
   '44010000000000001', '', 0),
  (1, 1, 'H33010500001202501020002', 'YDJZ0002', 'YDMD0002', 'YDFP0002', 'YD0002',
   'H33010500001', 85.00, NOW(), 60.00, 60.00, 0, 25.00, '310', '11', '11', '330200',
   '33020000000000002', '', 0),
  (1, 1, 'H33010500001202501020004', 'YDJZ0004', 'YDMD0004', 'YDFP0004', 'YD0004',
   'H33010500001', 30.00, NOW(), 20.00, 20.00, 0, 10.00, '390', '11', '11', '320100',
   '32010000000000004', '', 0);
