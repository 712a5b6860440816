# Perl's crypt for each input line "password-hex salt" ("-" for an empty password): the hash,
# one line each.
while (my $line = <STDIN>) {
  chomp $line;
  my ($password, $salt) = split / /, $line;
  $password = $password eq "-" ? "" : pack("H*", $password);
  print crypt($password, $salt), "\n";
}
