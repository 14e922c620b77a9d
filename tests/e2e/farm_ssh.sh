# capture_farm --runner parallel -S host1,host2 over ssh to two hosts of the test's own: network namespaces on a
# private bridge, an sshd in each and a key made for the test, the build shared at its own path. A segment killed
# once is retried and the join equals a single capture; a segment failing on every try ends the farm with its
# name and no joined file.
source "$(dirname "$0")/lib/farm.bash"
for program in parallel ssh ssh-keygen ip; do
    command -v "$program" >/dev/null || skip "$program is not installed (Debian packages parallel, openssh-client, iproute2)"
done
[ -x /usr/sbin/sshd ] || skip "sshd is not installed (Debian package openssh-server)"
[ "$(id -u)" = 0 ] || skip "hosts in network namespaces need root"

FARM_DIR=$(mktemp -d)
chmod 700 "$FARM_DIR"
tag=f$$
bridge=${tag}br
made_run_sshd=0
stop_hosts() {
    local i pid
    for i in 1 2; do
        pid=$(cat "$FARM_DIR/sshd$i.pid" 2>/dev/null) && kill -TERM "$pid" 2>/dev/null
        ip netns delete "${tag}h$i" 2>/dev/null
    done
    ip link delete "$bridge" 2>/dev/null
    [ "$made_run_sshd" = 0 ] || rmdir /run/sshd 2>/dev/null
    rm -rf "$FARM_DIR"
}
trap stop_hosts EXIT
ip netns add "${tag}probe" 2>/dev/null || skip "network namespaces cannot be made here"
ip netns delete "${tag}probe"

# A /24 of 10.231.x.0 that no interface of this machine has yet: the bridge takes .1, the hosts .2 and .3.
subnet=""
for _ in $(seq 50); do
    candidate=10.231.$((RANDOM % 250 + 1))
    ip -4 -o addr show | grep -q " $candidate\." || { subnet=$candidate; break; }
done
[ -n "$subnet" ] || fail "no free private subnet for the test hosts"
ip link add "$bridge" type bridge || fail "cannot make a bridge"
ip addr add "$subnet.1/24" dev "$bridge"
ip link set "$bridge" up

[ -d /run/sshd ] || { mkdir -p /run/sshd && made_run_sshd=1; }
ssh-keygen -q -t ed25519 -N "" -f "$FARM_DIR/host_key" || fail "cannot make a host key"
ssh-keygen -q -t ed25519 -N "" -f "$FARM_DIR/key" || fail "cannot make a key"
cp "$FARM_DIR/key.pub" "$FARM_DIR/authorized_keys"
: >"$FARM_DIR/ssh_config"
for i in 1 2; do
    host=${tag}h$i address=$subnet.$((i + 1))
    ip netns add "$host"
    ip link add "${tag}v$i" type veth peer name eth0 netns "$host"
    ip link set "${tag}v$i" master "$bridge" up
    ip -n "$host" addr add "$address/24" dev eth0
    ip -n "$host" link set eth0 up
    ip -n "$host" link set lo up
    cat >"$FARM_DIR/sshd$i.conf" <<EOF
ListenAddress $address
HostKey $FARM_DIR/host_key
PidFile $FARM_DIR/sshd$i.pid
AuthorizedKeysFile $FARM_DIR/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
    ip netns exec "$host" /usr/sbin/sshd -f "$FARM_DIR/sshd$i.conf" -E "$FARM_DIR/sshd$i.log" ||
        { cat "$FARM_DIR/sshd$i.log"; fail "sshd did not start on host$i"; }
    cat >>"$FARM_DIR/ssh_config" <<EOF
Host host$i
    HostName $address
    User root
    IdentityFile $FARM_DIR/key
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    LogLevel ERROR
    BatchMode yes
    ConnectTimeout 10
EOF
done
export PARALLEL_SSH="ssh -F $FARM_DIR/ssh_config"
for i in 1 2; do
    for _ in $(seq 100); do
        $PARALLEL_SSH "host$i" true 2>/dev/null && break
        sleep 0.1
    done
    $PARALLEL_SSH "host$i" true || { cat "$FARM_DIR/sshd$i.log"; fail "host$i does not answer over ssh"; }
done
echo "two ssh hosts up: host1 at $subnet.2 and host2 at $subnet.3, in network namespaces on bridge $bridge"

check_farm --runner parallel -S host1,host2
