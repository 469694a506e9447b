# Times the stages of a run: `stage NAME COMMAND...` runs the command and notes
# how long it took. The outermost script that sources this prints every stage's
# time when it ends, failed or not, so a slow run shows where its time went.
# Scripts it runs that source this too add their stages to the same table.

if [ -z "${VELMO_STAGE_LOG:-}" ]; then
  VELMO_STAGE_LOG=$(mktemp "${TMPDIR:-/tmp}/velmo-stages.XXXXXX")
  export VELMO_STAGE_LOG
  velmo_stages_started=$SECONDS
  velmo_stages_report() {
    local status=$?
    if [ -s "$VELMO_STAGE_LOG" ]; then
      echo
      echo "Stage times:"
      awk -F'\t' '{ printf "  %-34s %5d s  (%d:%02d)%s\n", $1, $2, $2 / 60, $2 % 60, ($3 == 0 ? "" : "  failed") }' \
        "$VELMO_STAGE_LOG"
      local total=$((SECONDS - velmo_stages_started))
      printf "  %-34s %5d s  (%d:%02d)\n" "whole run" "$total" $((total / 60)) $((total % 60))
    fi
    rm -f "$VELMO_STAGE_LOG"
    return "$status"
  }
  trap velmo_stages_report EXIT
fi

stage() {
  local name=$1 started=$SECONDS status=0
  shift
  "$@" || status=$?
  printf '%s\t%d\t%d\n' "$name" $((SECONDS - started)) "$status" >>"$VELMO_STAGE_LOG"
  return "$status"
}
