// The table of font formats: one row a format, FONTEDIT_FORMAT(name, descriptor), the
// descriptor (format.h) defined in the format's own file and named as its `name` says. The
// order is the order in which fontedit-font's help lists them (the read-only ones after the
// others). No include guard: a reader of the table defines FONTEDIT_FORMAT and includes it, as
// formats.cpp does; the build reads the names (fuzz/CMakeLists.txt: one target format_NAME a
// row).
FONTEDIT_FORMAT(set, kSetFormat)
FONTEDIT_FORMAT(bdf, kBdfFormat)
FONTEDIT_FORMAT(psf, kPsfFormat)
FONTEDIT_FORMAT(yaff, kYaffFormat)
FONTEDIT_FORMAT(txt, kTextFormat)
FONTEDIT_FORMAT(png, kSheetFormat)
FONTEDIT_FORMAT(pcf, kPcfFormat)
FONTEDIT_FORMAT(otb, kOtbFormat)
FONTEDIT_FORMAT(hex, kHexFormat)
FONTEDIT_FORMAT(raw, kRawFormat)
FONTEDIT_FORMAT(win, kWinFormat)
FONTEDIT_FORMAT(cpi, kCpiFormat)
FONTEDIT_FORMAT(cp, kCpFormat)
