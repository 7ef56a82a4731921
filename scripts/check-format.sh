#!/usr/bin/env bash
# Checks the files below against the project's .clang-format. Only files that are clean are
# listed: a file joins the list once it has been formatted, in a change of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
format=$(command -v clang-format-14 || command -v clang-format)

files=(
  album/classic_pages.cpp
  album/classic_pages.h
  album/display_copy.cpp
  album/display_copy.h
  album/album_tree.cpp
  album/album_tree.h
  album/generation_run.cpp
  album/generation_run.h
  album/jpeg_codec.cpp
  album/jpeg_codec.h
  album/jpeg_decoder.cpp
  album/jpeg_decoder.h
  album/jpeg_encoder.h
  album/modern_pages.h
  album/output_mark.cpp
  album/output_mark.h
  album/output_pruning.cpp
  album/output_pruning.h
  album/output_reuse.cpp
  album/output_reuse.h
  album/page_buffer.cpp
  album/page_buffer.h
  album/page_formats.cpp
  album/page_formats.h
  album/page_writer.cpp
  album/page_writer.h
  album/picture_names.h
  album/raster.h
  album/run_check.cpp
  album/run_check.h
  album/run_plan.cpp
  album/run_plan.h
  album/run_record.cpp
  album/run_record.h
  album/settings.h
  album/thumbnail.cpp
  album/thumbnail.h
  album/thumbnail_fit.cpp
  album/thumbnail_fit.h
  album/thumbnail_pipeline.cpp
  album/thumbnail_pipeline.h
  app/main.cpp
  bench/scan_bench.cpp
  cli/folders.cpp
  cli/folders.h
  cli/messages.cpp
  cli/messages.h
  cli/options.cpp
  fuzz/picture_fuzzer.cpp
  fuzz/registry_fuzzer.cpp
  fuzz/replay_main.cpp
  platform/errors.cpp
  platform/errors.h
  platform/extended_precision.h
  platform/file_system.cpp
  platform/file_system.h
  platform/host_files.h
  platform/memory.cpp
  platform/memory.h
  platform/paths.cpp
  platform/paths.h
  platform/registry_store.cpp
  platform/registry_store.h
  platform/shell.cpp
  platform/shell.h
  platform/text.cpp
  platform/text.h
  selection/folder_list.cpp
  selection/folder_list.h
  selection/folder_scan.cpp
  selection/folder_scan.h
  selection/picture_list.cpp
  selection/picture_list.h
  selection/picture_order.cpp
  selection/picture_order.h
  selection/preview_fit.cpp
  selection/preview_fit.h
  selection/remembered_choices.cpp
  selection/remembered_choices.h
  tests/core/cli_folders_test.cpp
  tests/core/display_copy_test.cpp
  tests/core/fitting_test.cpp
  tests/core/folder_tree_test.cpp
  tests/core/folder_list_test.cpp
  tests/core/modern_pages_test.cpp
  tests/core/page_references_test.cpp
  tests/core/picture_list_test.cpp
  tests/core/picture_order_test.cpp
  tests/core/preview_test.cpp
  tests/core/remembered_choices_test.cpp
  tests/core/run_plan_test.cpp
  tests/core/album_tree_test.cpp
  selection/folder_tree.cpp
  selection/folder_tree.h
  tests/core/thumbnail_pipeline_test.cpp
  tests/core/thumbnail_test.cpp
  tests/layers/album_reaches_up.cpp
  tests/layers/platform_reaches_up.cpp
  tests/layers/selection_reaches_up.cpp
  tests/packaging/man_page_test.cpp
  tests/support/album_snapshot.h
  tests/support/host_files.h
  tests/support/jpeg_fixtures.h
  tests/support/run_recorder.h
  tests/support/stand_in_disk.h
  tests/wizard/wizard_choices_test.cpp
  tests/wizard/wizard_desktop_test.cpp
  wizard/controls.cpp
  wizard/controls.h
  wizard/message_boxes.cpp
  wizard/message_boxes.h
  wizard/new_folder_dialog.cpp
  wizard/new_folder_dialog.h
  wizard/page_trace.cpp
  wizard/page_trace.h
  wizard/window_style.cpp
  wizard/window_style.h
)

status=0
for file in "${files[@]}"; do
  if ! "$format" --dry-run -Werror "$file" 2>/dev/null; then
    echo "not formatted: $file (run: $format -i $file)" >&2
    status=1
  fi
done
exit $status
