#pragma once

#include <simulation/config.h>

// Everything a model needs: lists, processes and their scheduling, the main
// block, the counted resource, the waiting objects, the random drawing
// procedures and streams, the statistics collectors and replications, and the
// time series that record quantities over simulated time.

#include <simulation/head.h>
#include <simulation/link.h>
#include <simulation/linkage.h>

#include <simulation/activation_kind.h>
#include <simulation/event_notice.h>
#include <simulation/function_process.h>
#include <simulation/main_block.h>
#include <simulation/process.h>
#include <simulation/process_handle.h>
#include <simulation/process_thread.h>
#include <simulation/resource.h>
#include <simulation/event.h>
#include <simulation/condition.h>
#include <simulation/acquisition.h>
#include <simulation/level.h>
#include <simulation/priority.h>
#include <simulation/priority_resource.h>
#include <simulation/priority_store.h>
#include <simulation/store.h>
#include <simulation/sequencing_set.h>
#include <simulation/time_text.h>

#include <simulation/density_sampler.h>
#include <simulation/drawing.h>
#include <simulation/histogram.h>
#include <simulation/random_generator.h>
#include <simulation/random_stream.h>

#include <simulation/experiment_main.h>
#include <simulation/replication_rows.h>
#include <simulation/replications.h>
#include <simulation/result_table.h>
#include <simulation/tally.h>
#include <simulation/time_weighted.h>

#include <simulation/time_series.h>
#include <simulation/watched.h>
