#pragma once
// The service's routes on a GuardedServer: what each path answers, and the request limits that
// apply before a body is read.
#include "service/guarded_server.h"
#include "service/options.h"
#include "service/run_counter.h"
#include "service/upload_records.h"

namespace ambiora {

// Largest request body of every path but the upload.
constexpr uint64_t kSmallBodyLimit = 64 * 1024;
// What a multipart form may add to the package it carries.
constexpr uint64_t kFormOverhead = 1 << 20;

void install_routes(GuardedServer& server, const ServiceOptions& options, RunCounter& counter,
                    UploadRecords& records);

}  // namespace ambiora
