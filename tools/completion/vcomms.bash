# Bash completion for vcomms: its commands, each command's options, the
# values of the options that take a fixed set, serial devices, traffic log
# files and candump logs.
_vcomms() {
  local cur prev words cword
  if declare -F _init_completion >/dev/null; then
    _init_completion || return
  else
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
  fi

  local commands="demo ports monitor stats info send set log-dump decode pgns serve"
  local device="--baud"
  local -A options=(
    [demo]="--seconds --json"
    [ports]="--include --json"
    [monitor]="$device --n2k --n183 --bst --pgn --decode --to-0183 --format --json --raw --can-name --log --reconnect --seconds --count"
    [stats]="$device --seconds --json --log"
    [info]="$device --all --json --log"
    [send]="$device --n2k --n183 --bst --json --log"
    [set]="$device --n2k-address --operating-mode --can-config --port-baud-codes --hardware-baud-codes --port-p-codes --port-dup-delete --total-time --can-info1 --can-info2 --can-info3 --clear-rx-list --clear-tx-list --default-lists --rx-pgn --tx-pgn --activate-lists --reinit --commit --commit-flash --json --log"
    [log-dump]="--format --json --can-name --decode --direction --records"
    [decode]="--format --json --pgn"
    [pgns]="--json"
    [serve]="$device --nmea-tcp --nmea-udp --json-tcp --http --listen --allow-write --write-kinds --write-sentences --max-clients --client-buffer --client-timeout --statistics --flush-interval --no-fields --json --convert --convert-rate --convert-max-age --source --convert-json --mqtt --mqtt-client-id --mqtt-topic --mqtt-qos --mqtt-interval --mqtt-raw --mqtt-user --mqtt-password-file --mqtt-ca --mqtt-cert --mqtt-key --log"
  )

  local command="" i
  for ((i = 1; i < cword; i++)); do
    if [[ " $commands " == *" ${words[i]} "* ]]; then
      command=${words[i]}
      break
    fi
  done
  if [[ -z $command ]]; then
    COMPREPLY=($(compgen -W "$commands --help --version -h" -- "$cur"))
    return
  fi

  case $prev in
    --format)
      if [[ $command == log-dump ]]; then
        COMPREPLY=($(compgen -W "text json candump" -- "$cur"))
      elif [[ $command == decode ]]; then
        COMPREPLY=($(compgen -W "text json" -- "$cur"))
      else
        COMPREPLY=($(compgen -W "text json raw candump" -- "$cur"))
      fi
      return ;;
    --direction) COMPREPLY=($(compgen -W "rx tx" -- "$cur")); return ;;
    --default-lists) COMPREPLY=($(compgen -W "rx tx both" -- "$cur")); return ;;
    --baud) COMPREPLY=($(compgen -W "4800 9600 38400 115200 230400" -- "$cur")); return ;;
    --include) COMPREPLY=($(compgen -G "/dev/tty[A-Za-z]*" -- "$cur")); return ;;
    --log | --mqtt-password-file | --mqtt-ca | --mqtt-cert | --mqtt-key)
      COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --mqtt-qos) COMPREPLY=($(compgen -W "0 1" -- "$cur")); return ;;
    --seconds | --count | --pgn | --n2k | --n183 | --bst | --can-name | --n2k-address | \
      --operating-mode | --can-config | --port-baud-codes | --hardware-baud-codes | \
      --port-p-codes | --port-dup-delete | --total-time | --can-info[123] | --rx-pgn | --tx-pgn | \
      --nmea-tcp | --nmea-udp | --json-tcp | --http | --listen | --max-clients | --client-buffer | \
      --client-timeout | --statistics | --flush-interval | --convert-rate | --convert-max-age | \
      --source | --mqtt | --mqtt-client-id | --mqtt-topic | --mqtt-interval | --mqtt-user)
      return ;;
    --convert) COMPREPLY=($(compgen -W "off all RMC,GGA,VTG,HDT" -- "$cur")); return ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${options[$command]} --help -h" -- "$cur"))
  elif [[ $command == log-dump ]]; then
    COMPREPLY=($(compgen -f -X '!*.ebl' -- "$cur") $(compgen -d -- "$cur"))
  elif [[ $command == decode ]]; then
    COMPREPLY=($(compgen -f -- "$cur"))
  elif [[ $command != demo && $command != ports && $command != pgns ]]; then
    COMPREPLY=($(compgen -W "$(compgen -G '/dev/tty[A-Z]*' ; compgen -G '/dev/serial/by-id/*' ; compgen -G '/dev/rfcomm*')" -- "$cur") $(compgen -f -- "$cur"))
  fi
}
complete -F _vcomms vcomms
