# capture_farm --runner slurm on a one-node Slurm cluster of its own (munged, slurmctld and slurmd as root, every
# file in a temporary directory, loopback only): a segment killed once is requeued and the join equals a single
# capture; a segment failing on every try ends the farm with its name and no joined file.
source "$(dirname "$0")/lib/farm.bash"
for program in munged slurmctld slurmd sbatch scontrol sinfo; do
    command -v "$program" >/dev/null || skip "$program is not installed (Debian packages munge and slurm-wlm)"
done
[ "$(id -u)" = 0 ] || skip "a Slurm cluster of the test's own needs root (slurmd runs jobs as their users)"

FARM_DIR=$(mktemp -d)
chmod 700 "$FARM_DIR"
stop_cluster() {
    local pidfile pid
    # Jobs first, so that no segment runs on past the daemons.
    if [ -s "$FARM_DIR/slurmctld.pid" ]; then
        SLURM_CONF=$FARM_DIR/slurm.conf scancel --user=root 2>/dev/null
        for _ in $(seq 50); do [ -z "$(SLURM_CONF=$FARM_DIR/slurm.conf squeue -h 2>/dev/null)" ] && break; sleep 0.1; done
    fi
    for pidfile in "$FARM_DIR"/slurmd.pid "$FARM_DIR"/slurmctld.pid "$FARM_DIR"/munged.pid; do
        pid=$(cat "$pidfile" 2>/dev/null) || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$pid" 2>/dev/null
    done
    rm -rf "$FARM_DIR"
}
trap stop_cluster EXIT

# Two free loopback ports for the controller and the node.
free_port() {
    local port
    for _ in $(seq 50); do
        port=$((20000 + RANDOM % 20000))
        ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return 0; }
    done
    fail "no free port"
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
[ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$((ctld_port + 1))

mkdir "$FARM_DIR/state" "$FARM_DIR/spool"
head -c 1024 /dev/urandom >"$FARM_DIR/munge.key"
chmod 600 "$FARM_DIR/munge.key"
munged --force --socket="$FARM_DIR/munge.socket" --key-file="$FARM_DIR/munge.key" --pid-file="$FARM_DIR/munged.pid" \
    --log-file="$FARM_DIR/munged.log" --seed-file="$FARM_DIR/munged.seed" || fail "munged did not start"
cat >"$FARM_DIR/slurm.conf" <<EOF
ClusterName=farmtest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$FARM_DIR/munge.socket
CredType=cred/munge
StateSaveLocation=$FARM_DIR/state
SlurmdSpoolDir=$FARM_DIR/spool
SlurmctldPidFile=$FARM_DIR/slurmctld.pid
SlurmdPidFile=$FARM_DIR/slurmd.pid
SlurmctldLogFile=$FARM_DIR/slurmctld.log
SlurmdLogFile=$FARM_DIR/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
SchedulerType=sched/builtin
SelectType=select/cons_tres
ReturnToService=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MinJobAge=600
NodeName=farmnode NodeAddr=127.0.0.1 NodeHostname=$(hostname -s) CPUs=$(nproc) RealMemory=1000 State=UNKNOWN
PartitionName=farm Nodes=farmnode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$FARM_DIR/slurm.conf
slurmctld -i || { cat "$FARM_DIR/slurmctld.log"; fail "slurmctld did not start"; }
slurmd -N farmnode || { cat "$FARM_DIR/slurmd.log"; fail "slurmd did not start"; }
for _ in $(seq 300); do
    sinfo -h -o %t 2>/dev/null | grep -q idle && break
    sleep 0.1
done
sinfo -h -o %t | grep -q idle || { sinfo; tail "$FARM_DIR"/slurm*.log; fail "the node did not come up"; }
echo "one-node Slurm cluster up: controller on 127.0.0.1:$ctld_port, node on 127.0.0.1:$slurmd_port"

check_farm --runner slurm
