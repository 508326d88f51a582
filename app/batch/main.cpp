// fennotra-batch: the copy run and the delete run from the command line.
#include "app/batch/batch.h"
#include "app/batch/platform.h"
#include "runs/runs.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace fennotra::batch;
    fennotra::runs::allowEveryDescriptor();
    const bool outputOpen = openClosedStandardStreams();
    prepareStandardStreams();
    ConsoleStream out(stdout);
    if (!outputOpen)
        out.markClosedAtStart();
    ConsoleStream err(stderr);
    return runBatch(commandLine(argc, argv), out, err);
}
