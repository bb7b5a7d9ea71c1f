#!/usr/bin/env bash
# The zip as its files are: unpacked, it holds every example of the tree and the tree's
# LICENSE, its .cmd files end every line in CR LF (cmd's label search is unreliable in files
# with bare LF line ends), its guide names every example, and every link of its markdown files
# resolves inside the zip, to a file and, with a #fragment, to a heading of that file.
#   check_zip.sh ZIP SOURCE_DIR
# Prints each failure, the figures, and PASS when there is none.
set -uo pipefail
zip=$1 root=$2
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

unzip -q "$zip" -d "$unpacked" || { echo "FAIL: cannot unpack $zip"; exit 1; }
echo "$(cd "$unpacked" && find . -type f | wc -l) entries in $(basename "$zip")"

in_tree=$(cd "$root" && find examples -type f | LC_ALL=C sort)
# Beside them the build's application manifests of the C++ client, one for each width.
in_zip=$(cd "$unpacked" && find examples -type f ! -name '*.exe.manifest' | LC_ALL=C sort)
for width in x86 x64; do
    [ -f "$unpacked/examples/cpp/$width/scheduler_tour.exe.manifest" ] ||
        fail "the zip has no examples/cpp/$width/scheduler_tour.exe.manifest"
done
[ "$in_zip" = "$in_tree" ] ||
    fail "the zip's examples differ from the tree's (- tree, + zip):"$'\n'"$(diff <(echo "$in_tree") <(echo "$in_zip") | grep '^[<>]' | sed 's/^</-/; s/^>/+/')"
cmp -s "$unpacked/LICENSE" "$root/LICENSE" || fail "LICENSE is not the tree's LICENSE"

for script in "$unpacked"/*.cmd; do
    name=$(basename "$script")
    bare=$(LC_ALL=C grep -c -v $'\r$' "$script")
    [ "$bare" -eq 0 ] || fail "$name: $bare line(s) without CR LF, the first: line $(LC_ALL=C grep -n -v $'\r$' "$script" | head -1 | cut -d: -f1)"
    [ "$(tail -c 1 "$script" | od -An -c | tr -d ' ')" = '\n' ] || fail "$name: the last line has no line end"
done
[ -f "$unpacked/install.cmd" ] && [ -f "$unpacked/uninstall.cmd" ] || fail "install.cmd or uninstall.cmd is missing"

# The scripts find an installed package by the packages' upgrade code, in the packed form of the
# installer's keys: each of the first three groups reversed, each byte of the last two swapped.
upgrade=$(sed -n 's/.*UpgradeCode="\([0-9A-Fa-f-]*\)".*/\1/p' "$root/packaging/msi/QuarnelScheduleMgr.wxs" | tr a-f A-F)
IFS=- read -r g1 g2 g3 g4 g5 <<<"$upgrade"
packed=$(rev <<<"$g1$g2" | sed 's/^\(.\{4\}\)\(.\{8\}\)$/\2\1/')$(rev <<<"$g3")$(sed 's/\(.\)\(.\)/\2\1/g' <<<"$g4$g5")
for script in install uninstall; do
    [ -n "$upgrade" ] && grep -q "UpgradeCodes\\\\$packed\"" "$unpacked/$script.cmd" ||
        fail "$script.cmd does not look for the packages' upgrade code $upgrade (packed $packed)"
done

[ -f "$unpacked/README.md" ] || fail "README.md is missing"
for example in $in_tree; do
    [ -f "$unpacked/README.md" ] && grep -qF "]($example)" "$unpacked/README.md" || fail "README.md has no link to $example"
done

# The guide shows the 64-bit module's assembly manifest and the C++ client's application
# manifest whole: as the zip carries them.
for manifest in x64/QuarnelScheduleMgr.manifest examples/cpp/x64/scheduler_tour.exe.manifest; do
    [ -f "$unpacked/$manifest" ] && [ -f "$unpacked/README.md" ] &&
        perl -0e 'my ($m, $r) = map { local $/; open(my $h, "<", $_) or die; <$h> } @ARGV; exit(index($r, $m) < 0)' \
            "$unpacked/$manifest" "$unpacked/README.md" ||
        fail "README.md does not show $manifest as the zip carries it"
done

# Every inline link [text](target) outside fenced code, followed.
perl -e '
    use strict;
    my $root = shift;
    my ($links, $files, $bad) = (0, 0, 0);
    my %anchors;
    sub slurp { my ($f) = @_; open(my $h, "<", $f) or return undef; local $/; my $t = <$h>; close $h; $t }
    sub prose { my $t = shift; $t =~ s/^```.*?^```//gms; $t }
    # The anchors of a markdown file: its headings as the usual renderers name them.
    sub anchors {
        my ($file) = @_;
        return $anchors{$file} if $anchors{$file};
        my (%seen, %set);
        for my $line (split /\n/, prose(slurp($file) // "")) {
            next unless $line =~ /^#{1,6}\s+(.*?)\s*$/;
            (my $slug = lc $1) =~ s/[^a-z0-9 _-]//g;
            $slug =~ s/ /-/g;
            my $n = $seen{$slug}++;
            $set{$n ? "$slug-$n" : $slug} = 1;
        }
        $anchors{$file} = \%set;
    }
    sub normal {
        my @parts;
        for (split m{/}, shift) { next if $_ eq "" || $_ eq "."; if ($_ eq "..") { return undef unless @parts; pop @parts } else { push @parts, $_ } }
        join "/", @parts;
    }
    for my $md (@ARGV) {
        $files++;
        (my $rel = $md) =~ s{^\Q$root\E/}{};
        (my $dir = $rel) =~ s{/?[^/]*$}{};
        my $text = prose(slurp($md));
        while ($text =~ /\[[^\]]*\]\(([^)\s]+)\)/g) {
            my $link = $1;
            next if $link =~ m{^[a-z]+:}i;
            $links++;
            my ($path, $fragment) = split /#/, $link, 2;
            my $target = $path eq "" ? $rel : normal(($dir eq "" ? "" : "$dir/") . $path);
            if (!defined $target || !-f "$root/$target") {
                print "FAIL: $rel links to $link, which is not in the zip\n"; $bad++; next;
            }
            if (defined $fragment && !anchors("$root/$target")->{$fragment}) {
                print "FAIL: $rel links to $link: $target has no heading #$fragment\n"; $bad++;
            }
        }
    }
    print "followed $links links in $files markdown files, $bad broken\n";
    exit($bad ? 1 : 0);
' "$unpacked" $(find "$unpacked" -name '*.md' | LC_ALL=C sort) || failures=$((failures + 1))

[ "$failures" -eq 0 ] || { echo "$failures failure(s)"; exit 1; }
echo PASS
