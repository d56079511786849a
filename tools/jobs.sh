#!/usr/bin/env bash
# Prints how many build jobs this machine can run at once: one per core, but no more than one per
# 1.5 GB of available memory (the project's own units need up to about 1 GB each with sanitizers;
# the framework's bigger units are held back further by the build's own pool). JX_JOBS caps it
# further where several trees build on one machine at once.
cores=$(nproc)
[[ -n "${JX_JOBS:-}" && "${JX_JOBS}" -lt "$cores" ]] && cores=$JX_JOBS
available_kib=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
jobs=$cores
if [[ -n "$available_kib" ]]; then
  by_memory=$(( available_kib / (1536 * 1024) ))
  (( by_memory < 1 )) && by_memory=1
  (( by_memory < jobs )) && jobs=$by_memory
fi
echo "$jobs"
