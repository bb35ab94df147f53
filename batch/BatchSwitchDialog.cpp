/*
 * Turns the output combo's text, or the slot entered directly, into a BatchOutputKind for
 * ProcessBatch; only the combo route tests IsBusy.
 */
#include "batch/BatchSwitchDialog.h"

void BatchSwitchDialog::ProcessBatch_Switch()
{
    if (!frame.IsBusy())
        ProcessBatch(BatchOutputKind_FromText(frame.OutputText()));
}

void BatchSwitchDialog::ProcessBatch_Files()
{
    ProcessBatch(BatchOutputKind::ImageFiles);
}

void BatchSwitchDialog::ProcessBatch_SER()
{
    ProcessBatch(BatchOutputKind::Ser);
}

void BatchSwitchDialog::ProcessBatch_AVI()
{
    ProcessBatch(BatchOutputKind::Avi);
}
