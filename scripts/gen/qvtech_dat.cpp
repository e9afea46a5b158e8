// Writes the indicator catalogue QVTECH.DAT from the indicator table. The shipped
// scripts/data/QVTECH.DAT is its output (the ctest shipped_qvtech_dat checks it byte for byte);
// scripts/gen/qvtech_dat.sh builds this program and rewrites that file.
//
//     qv_gen_qvtech_dat OUTFILE

#include "chartscreens/engine/TechCatalogText.h"
#include "platform/text/TextFile.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTFILE\n", argv[0]);
        return 2;
    }
    const qv::TextFileResult written = qv::writeSjisLines(QString::fromLocal8Bit(argv[1]), qv::TechCatalogLines());
    if (!written) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], qPrintable(written.message));
        return 1;
    }
    return 0;
}
