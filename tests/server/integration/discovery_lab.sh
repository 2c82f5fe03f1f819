#!/bin/sh
# A small network for discovery tests, built inside the user, network and
# mount namespaces the caller made (unshare -Urnm), then the router services'
# stand-in serving it. This namespace reaches the lab through a router:
#
#   here 10.76.0.1/19 --- 10.76.0.2 router (SNMP, forwarding)
#                                    10.77.1.1/28 bridge: host2 .2 (SNMP, port 8291), host3 .3 (NETBIOS)
#                                    10.77.2.1/28 ------- host4 10.77.2.2 (ping only)
#
# This namespace's own network lies below the lab's addresses, so a range of
# the lab is above it, where no (address, mask) pair of the host reaches.
# dnsmasq here answers reverse names (router.lab) through a resolv.conf of
# the mount namespace. Every process started is ended with this shell.
# usage: discovery_lab.sh DIR TALMORD NETBIOS_RESPONDER NETBIOS_REPLY_HEX
DIR=$1
TALMORD=$2
RESPONDER=$3
REPLY=$4
PIDS=""
# Each daemon writes its state as it stops: wait for them, so that the
# test's root can go once this script has ended.
trap 'kill $PIDS 2>/dev/null; wait; exit 0' TERM INT

# A fresh network namespace held by a sleeping process; its pid in HELD.
hold() {
	unshare -n sleep 100000 </dev/null >/dev/null 2>&1 &
	HELD=$!
	PIDS="$PIDS $HELD"
	while [ "$(readlink /proc/$HELD/ns/net)" = "$(readlink /proc/$$/ns/net)" ]; do sleep 0.02; done
}
in_ns() {
	pid=$1
	shift
	nsenter -t "$pid" -n "$@"
}
# in_ns, in the background, ended with the lab (nsenter becomes the program: its pid is the program's).
start_in() {
	pid=$1
	shift
	nsenter -t "$pid" -n "$@" &
	PIDS="$PIDS $!"
}
# Version 2c only: its noSuchInstance lets a table walk step over a column
# the agent lacks, where version 1's noSuchName would end it.
snmp_config() {
	mkdir -p "$DIR/$1"
	cat >"$DIR/$1/snmpd.conf" <<CONF
com2sec lab default public
group labgroup v2c lab
view all included .1
access labgroup "" v2c noauth exact all none none
sysName $2
CONF
}
# An snmpd in pid's namespace serving what its kernel shows.
start_snmpd() {
	start_in "$1" env SNMP_PERSISTENT_DIR="$DIR/$2" SNMPCONFPATH="$DIR/$2" MIBDIRS="$DIR/$2" MIBS="" \
		/usr/sbin/snmpd -f -Lf "$DIR/$2/snmpd.log" -C -I -smux -c "$DIR/$2/snmpd.conf" udp:161
}
# A host's end of a veth pair whose other end is peer in router's namespace.
plug() {
	host=$1 peer=$2 address=$3 gateway=$4
	ip link add name "$peer" type veth peer name eth0 netns "$host" || exit 1
	ip link set "$peer" netns "$ROUTER" || exit 1
	in_ns "$host" sh -c "ip link set lo up && ip addr add $address dev eth0 && ip link set eth0 up &&
		ip route add default via $gateway" || exit 1
}

ip link set lo up || exit 1
hold && ROUTER=$HELD
hold && HOST2=$HELD
hold && HOST3=$HELD
hold && HOST4=$HELD

ip link add name lab0 type veth peer name up0 netns "$ROUTER" || exit 1
ip addr add 10.76.0.1/19 dev lab0 && ip link set lab0 up || exit 1
in_ns "$ROUTER" sh -c 'ip link set lo up && ip addr add 10.76.0.2/19 dev up0 && ip link set up0 up &&
	ip link add name bra type bridge && ip addr add 10.77.1.1/28 dev bra && ip link set bra up &&
	echo 1 > /proc/sys/net/ipv4/ip_forward' || exit 1
ip route add 10.77.0.0/16 via 10.76.0.2 || exit 1

plug "$HOST2" a2 10.77.1.2/28 10.77.1.1
plug "$HOST3" a3 10.77.1.3/28 10.77.1.1
in_ns "$ROUTER" sh -c 'ip link set a2 master bra up && ip link set a3 master bra up' || exit 1
plug "$HOST4" b4 10.77.2.2/28 10.77.2.1
in_ns "$ROUTER" sh -c 'ip addr add 10.77.2.1/28 dev b4 && ip link set b4 up' || exit 1

snmp_config router router-snmp
snmp_config host2 host2-snmp
start_snmpd "$ROUTER" router
start_snmpd "$HOST2" host2
# The management port of host2: a byte to every caller, until the lab ends.
start_in "$HOST2" python3 -c '
import os, select, socket, sys
parent = os.getppid()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("0.0.0.0", 8291))
s.listen(8)
open(sys.argv[1], "w").close()
while os.getppid() == parent:
    if select.select([s], [], [], 0.2)[0]:
        c, _ = s.accept()
        c.send(b"\0")
        c.close()
' "$DIR/management.ready"
start_in "$HOST3" python3 "$RESPONDER" --bind 0.0.0.0 --record "$DIR/netbios.log" --reply-hex "$REPLY" \
	--ready "$DIR/netbios.ready"

printf 'nameserver 10.76.0.1\n' >"$DIR/resolv.conf"
mount --bind "$DIR/resolv.conf" /etc/resolv.conf || exit 1
/usr/sbin/dnsmasq -k --listen-address=10.76.0.1 --bind-interfaces --no-resolv --no-hosts \
	--ptr-record=1.1.77.10.in-addr.arpa,router.lab --pid-file= --user=root --group= --log-facility="$DIR/dnsmasq.log" &
PIDS="$PIDS $!"

echo "$ROUTER" >"$DIR/router.pid"
"$TALMORD" --allow 127.0.0.0/8,10.77.0.0/16,10.76.0.0/19 &
PIDS="$PIDS $!"
wait
