#pragma once
#include "batch/BatchDialog.h"

// The batch dialogs of the switch shape: Process runs the switch, which
// hands over to the run slot of the output chosen (image files, one SER or
// one AVI); each run slot can also be entered directly.
class BatchSwitchDialog : public BatchDialog
{
    Q_OBJECT
public slots:
    // The run of the output combo's kind; nothing during a run. A dialog
    // with checks of its own before a run overrides it.
    virtual void ProcessBatch_Switch();
    void ProcessBatch_Files();
    void ProcessBatch_SER();
    void ProcessBatch_AVI();

protected:
    using BatchDialog::BatchDialog;

    // One run into kind.
    virtual void ProcessBatch(BatchOutputKind kind) = 0;
};
