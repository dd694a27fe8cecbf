#pragma once

namespace tavlin {

class TavlinStore;

// The server lost what it had of the bound account (its sequence went back): the cursor back to 0 and
// every live record queued for the initial upload; the uploaded-file list emptied (files go again). The
// outbox stays: its deletions and edits still have to reach the server. Nothing when no account is
// bound. One write transaction.
void restartInitialUpload(const TavlinStore& store);

}  // namespace tavlin
