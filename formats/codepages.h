// The 8-bit code pages beside cp865 and danish7, whose characters come from the system's iconv
// at build time (formats/generate/): a table, one row a page,
// FONTEDIT_CODEPAGE(Enumerator, "name", "ICONV-NAME", "X11 REGISTRY", "X11 ENCODING", kind,
// OS/2 code page bit (-1: none)). The name is the tool's (--encoding, FONTEDIT_ENCODING, yaff's
// encoding); kind is Dos for the IBM/DOS pages, whose codes 0x01..0x1F and 0x7F are the
// display's symbols as in code page 865, and Iso for the others, whose codes below 0x80 (0xA0
// for ISO 8859) are the code points, control characters included. No include guard: a reader
// defines FONTEDIT_CODEPAGE and includes it (encoding.h, encoding.cpp, generate/codepages_gen.cpp).
// The order is the order in which a PSF's positions are tried against the pages: the first
// ten rows are the pages of the tool's first release, in their order.
FONTEDIT_CODEPAGE(Cp437, "cp437", "CP437", "IBM-CP437", "0", Dos, 63)
FONTEDIT_CODEPAGE(Latin1, "latin1", "ISO-8859-1", "ISO8859", "1", Iso, 0)
FONTEDIT_CODEPAGE(Cp850, "cp850", "CP850", "IBM-CP850", "0", Dos, 62)
FONTEDIT_CODEPAGE(Cp852, "cp852", "CP852", "IBM-CP852", "0", Dos, 58)
FONTEDIT_CODEPAGE(Cp866, "cp866", "CP866", "IBM-CP866", "0", Dos, 49)
FONTEDIT_CODEPAGE(Iso8859_2, "iso8859-2", "ISO-8859-2", "ISO8859", "2", Iso, 1)
FONTEDIT_CODEPAGE(Iso8859_5, "iso8859-5", "ISO-8859-5", "ISO8859", "5", Iso, 2)
FONTEDIT_CODEPAGE(Iso8859_15, "iso8859-15", "ISO-8859-15", "ISO8859", "15", Iso, 0)
FONTEDIT_CODEPAGE(Koi8R, "koi8-r", "KOI8-R", "KOI8", "R", Iso, 2)
FONTEDIT_CODEPAGE(Cp1252, "cp1252", "CP1252", "MICROSOFT", "CP1252", Iso, 0)
FONTEDIT_CODEPAGE(Iso8859_3, "iso8859-3", "ISO-8859-3", "ISO8859", "3", Iso, -1)
FONTEDIT_CODEPAGE(Iso8859_4, "iso8859-4", "ISO-8859-4", "ISO8859", "4", Iso, 7)
FONTEDIT_CODEPAGE(Iso8859_6, "iso8859-6", "ISO-8859-6", "ISO8859", "6", Iso, 6)
FONTEDIT_CODEPAGE(Iso8859_7, "iso8859-7", "ISO-8859-7", "ISO8859", "7", Iso, 3)
FONTEDIT_CODEPAGE(Iso8859_8, "iso8859-8", "ISO-8859-8", "ISO8859", "8", Iso, 5)
FONTEDIT_CODEPAGE(Iso8859_9, "iso8859-9", "ISO-8859-9", "ISO8859", "9", Iso, 4)
FONTEDIT_CODEPAGE(Iso8859_10, "iso8859-10", "ISO-8859-10", "ISO8859", "10", Iso, -1)
FONTEDIT_CODEPAGE(Iso8859_11, "iso8859-11", "ISO-8859-11", "ISO8859", "11", Iso, 16)
FONTEDIT_CODEPAGE(Iso8859_13, "iso8859-13", "ISO-8859-13", "ISO8859", "13", Iso, 7)
FONTEDIT_CODEPAGE(Iso8859_14, "iso8859-14", "ISO-8859-14", "ISO8859", "14", Iso, -1)
FONTEDIT_CODEPAGE(Iso8859_16, "iso8859-16", "ISO-8859-16", "ISO8859", "16", Iso, -1)
FONTEDIT_CODEPAGE(Cp1250, "cp1250", "CP1250", "MICROSOFT", "CP1250", Iso, 1)
FONTEDIT_CODEPAGE(Cp1251, "cp1251", "CP1251", "MICROSOFT", "CP1251", Iso, 2)
FONTEDIT_CODEPAGE(Cp1253, "cp1253", "CP1253", "MICROSOFT", "CP1253", Iso, 3)
FONTEDIT_CODEPAGE(Cp1254, "cp1254", "CP1254", "MICROSOFT", "CP1254", Iso, 4)
FONTEDIT_CODEPAGE(Cp1255, "cp1255", "CP1255", "MICROSOFT", "CP1255", Iso, 5)
FONTEDIT_CODEPAGE(Cp1256, "cp1256", "CP1256", "MICROSOFT", "CP1256", Iso, 6)
FONTEDIT_CODEPAGE(Cp1257, "cp1257", "CP1257", "MICROSOFT", "CP1257", Iso, 7)
FONTEDIT_CODEPAGE(Cp1258, "cp1258", "CP1258", "MICROSOFT", "CP1258", Iso, 8)
FONTEDIT_CODEPAGE(Cp874, "cp874", "CP874", "MICROSOFT", "CP874", Iso, 16)
FONTEDIT_CODEPAGE(Koi8U, "koi8-u", "KOI8-U", "KOI8", "U", Iso, 2)
FONTEDIT_CODEPAGE(Cp737, "cp737", "CP737", "IBM-CP737", "0", Dos, 60)
FONTEDIT_CODEPAGE(Cp775, "cp775", "CP775", "IBM-CP775", "0", Dos, 59)
FONTEDIT_CODEPAGE(Cp855, "cp855", "CP855", "IBM-CP855", "0", Dos, 57)
FONTEDIT_CODEPAGE(Cp857, "cp857", "CP857", "IBM-CP857", "0", Dos, 56)
FONTEDIT_CODEPAGE(Cp860, "cp860", "CP860", "IBM-CP860", "0", Dos, 55)
FONTEDIT_CODEPAGE(Cp861, "cp861", "CP861", "IBM-CP861", "0", Dos, 54)
FONTEDIT_CODEPAGE(Cp862, "cp862", "CP862", "IBM-CP862", "0", Dos, 53)
FONTEDIT_CODEPAGE(Cp863, "cp863", "CP863", "IBM-CP863", "0", Dos, 52)
FONTEDIT_CODEPAGE(Cp864, "cp864", "CP864", "IBM-CP864", "0", Dos, 51)
FONTEDIT_CODEPAGE(Cp869, "cp869", "CP869", "IBM-CP869", "0", Dos, 48)
FONTEDIT_CODEPAGE(Mik, "mik", "MIK", "MIK", "0", Dos, -1)
