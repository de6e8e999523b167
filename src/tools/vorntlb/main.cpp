// vorntlb: writes the object model's type-library description file (VornGen.tlb)
// from the member declarations the program itself answers calls with, and, when a
// second file is named, the scripting runtime's library for registration.
#include "platform/automation/TypeLibrary.h"
#include "scripting/VornGenLib.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: vorntlb OUTPUT.tlb [RUNTIME.tlb]\n");
        return 2;
    }
    if (argc == 3) {
        auto runtime = vorn::TypeLibraryRegistry::instance().find(vorn::TypeLibraryRegistry::scriptingRuntimeId(), 1, 0);
        if (!runtime || !runtime->save(QString::fromLocal8Bit(argv[2]))) {
            fprintf(stderr, "vorntlb: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    if (!BuildVornGenTypeLibrary()->save(QString::fromLocal8Bit(argv[1]))) {
        fprintf(stderr, "vorntlb: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
