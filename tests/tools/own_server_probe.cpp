// A test process with a server of its own (tests/support/OwnServer.h): it prints the server's
// folder once the server answers, then waits to be killed.
#include "support/OwnServer.h"

#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

int main()
{
    htsys::test::OwnServer server("");
    if (!server.ok())
        return 1;
    // The socket lies in the server's folder.
    const QString socket = server.connectionString("mysql").section(';', 1, 1).section('=', 1);
    std::printf("%s\n", qPrintable(QFileInfo(socket).absolutePath()));
    std::fflush(stdout);
    ::sleep(600);
    return 0;
}
