# The account screens: the signed-out card in both schemes, and the code cells of a sign-up, with the app
# pointed at the test server (velmora-test-server, 127.0.0.1 only).

account_server_pid=""
account_server() {  # starts the test server with one account; sets account_url
  local server="$build/tests/support/velmora-test-server"
  "$server" --account "ann@example.com:correct horse" >"$work/account-server.out" 2>"$work/account-server.log" &
  account_server_pid=$!
  for _ in $(seq 50); do [ -s "$work/account-server.out" ] && break; sleep 0.1; done
  account_url="$(head -n1 "$work/account-server.out")"
}
account_server_stop() {
  [ -n "$account_server_pid" ] && kill "$account_server_pid" 2>/dev/null || true
  wait "$account_server_pid" 2>/dev/null || true
  account_server_pid=""
}
account_configure() {  # account_configure LANG: the app of that language talks to the test server
  mkdir -p "$work/$1/data/velmora"
  printf 'TavlinServerURL=%s\n' "$account_url" >"$work/$1/data/velmora/velmora.conf"
}
# Opens the settings sheet and the account screen from its card; prints the sheet's title. The session has
# no keyring (no session bus), so reading the stored sign-in fails and its alert comes up: it is closed first.
account_open() {  # account_open LANG
  local settings signin failed
  if [ "$1" = en ]; then settings=Account; signin="Sign in"; failed="Something went wrong"
  else settings=Аккаунт; signin=Вход; failed="Не получилось"; fi
  key ctrl+comma
  click 260 80 "$settings"
  wait_window "$signin" >/dev/null
  sleep 1
  if wait_window "$failed" >/dev/null 2>&1; then key_to "$failed" Escape; fi
  echo "$signin"
}

shot_account() {
  local lang scheme title
  account_server || return 1
  for lang in ru en; do
    account_configure "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      title="$(account_open "$lang")"
      shoot "$title" "account-signed-out-$lang-$scheme"
      if [ "$scheme" = light ]; then
        # A sign-up: "Регистрация", the address, Return; the code step with its six cells.
        click 333 285 "$title"
        click 260 327 "$title"
        xdotool type --delay 20 "zoe@example.com"
        key_to "$title" Return
        sleep 3.5  # the "code sent" toast (2.6 s) has gone, as when a person reads the step
        shoot "$title" "account-code-cells-$lang"
      fi
      stop_app
    done
  done
  account_server_stop
}
all_shots+=(shot_account)
shot_needs[shot_account]="$build/tests/support/velmora-test-server"

# The signed-in screens: the real app cannot keep a sign-in here (no keyring without a session bus), so a
# program built with the tests drives the account widgets against the test server on this display and grabs
# the generated-password sheet, the signed-in page and the password prompt before deleting the account.
shot_account_signed_in() {
  local shots="$build/tests/account/account_screens/account_screens_shots" picture
  mkdir -p "$work/shots-home" "$work/shots-run"
  chmod 700 "$work/shots-run"
  HOME="$work/shots-home" XDG_RUNTIME_DIR="$work/shots-run" "$shots" "$out" >"$work/account-shots.log" 2>&1 \
    || { cat "$work/account-shots.log" >&2; return 1; }
  for picture in $(sed -n "s|^screenshots: $out/||p" "$work/account-shots.log"); do
    painted "$out/$picture" || { echo "screenshots: docs/screenshots/$picture is black in part" >&2; return 1; }
    echo "$picture" >>"$work/taken"
    echo "screenshots: docs/screenshots/$picture"
  done
}
all_shots+=(shot_account_signed_in)
shot_needs[shot_account_signed_in]="$build/tests/account/account_screens/account_screens_shots"
