#!/usr/bin/perl
# Reads a QIF file with Finance::QIF and prints its records as JSON.
use strict;
use warnings;
use Finance::QIF;
use JSON::PP;

my $qif = Finance::QIF->new(file => $ARGV[0], autodetect => 1);
my @records;
while (my $record = $qif->next) {
    my %fields = map { $_ => $record->{$_} } grep { !ref $record->{$_} } keys %$record;
    push @records, \%fields;
}
print JSON::PP->new->canonical->utf8(0)->encode(\@records), "\n";
