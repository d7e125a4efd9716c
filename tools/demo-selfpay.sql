-- Self-pay visits of the demo clinic as the provincial gateway sent them before, and one
-- visit of today's sales to upload: invoice ZF0002 of visit ZF-MZ0002 with an herbal and a
-- tablet line, prescribed by 李医生 of the Chinese medicine department.
INSERT INTO YB_ZFXZ VALUES
  ('ZF0001', '330105198203150021', '周敏', 'P330105001', NULL, NULL, '11', 86.00,
   'H33010500001', '2025-03-01', '1'),
  ('ZF0002', '330105197708080032', '吴刚', 'P330105002', NULL, NULL, '11', 120.50,
   'H33010500001', '2025-03-02', NULL),
  ('ZF0003', '330105199912120043', '郑丽', 'P330105003', NULL, NULL, '11', 42.00,
   'H33010500001', '2025-03-02', NULL);
INSERT INTO YB_xzrq (xm, xzrq) VALUES ('15', '2025-03-02');
INSERT INTO td_sale_head (id, FPHM, TOTAL_SALE, jiuzhenid) VALUES
  (90001, 'ZF0002', 120.50, 'ZF-MZ0002');
INSERT INTO out_clinicinfo (jiuzhenid, jiuzhenrq) VALUES ('ZF-MZ0002', '2025-03-02 09:30:00');
INSERT INTO out_recipe (jiuzhenid, chufanglh, chufangrq, yishengbm, keshibm, note) VALUES
  ('ZF-MZ0002', 1, '2025-03-02 09:40:00', 2, 12, 'J06.9,上呼吸道感染;K29.7,胃炎');
INSERT INTO out_recipedetail (jiuzhenid, chufanglh, SerialNo, yaopinid, hesuanbm, yaoming,
                              GuiGe, DanWei, DanJia, Shuliang, TieShu, jine, YongFa, QEZFBZ,
                              mxxh) VALUES
  ('ZF-MZ0002', 1, 1, 'ZY001', '13', '黄芪', '10g', '克', 0.35, 10, 7, 24.50, '煎服', '0', '1'),
  ('ZF-MZ0002', 1, 2, 'XY002', '11', '阿莫西林胶囊', '0.25g*24', '盒', 48, 2, 1, 96.00, '口服',
   '1', '2');
