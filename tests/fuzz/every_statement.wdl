# Every statement of the start-up script language once or more, for the
# fuzz test's mutants to start from (the demo's script is the other).
string hero_name = "Aldric"
call log_open
call popnum_init
call stat_register_a 10 12 8
hero = call stat_register_b 6 14 9
entity hero_body = hero 5
entity foe_body = hero 2.5
hp = call stat_maxhp hero 5
ep = call stat_maxep hero 5
sword = call weapon_register "models/longsword.mdl" 10
file = call weapon_get_file sword
slash = call move_register "Slash" "slash_action" 3 0
call move_set_magnitude slash 3
call move_set_mastery slash 80 120
call move_set_effect slash "burn_effect"
print hero_name "has" hp "HP and carries" text(file) hero_body
function slash_action
    print "a slash"
end
function burn_effect
    if hp <= 0
        print "too late"
    else
        print "it burns"
    end
end
function tick
    call popnum_handle
end
every_frame tick
time_step 0.5
turn = 0
while turn < 4
    turn = turn + 1
    left = call move_use ep slash
    if left == ep
        stop
    end
    ep = left
    damage = call weapon_damage foe_body hero_body slash sword
    critical = call weapon_last_critical
    call popnum_show_native 1 300 260 damage
    call move_effect_function slash
    hp = hp - damage * 0.5 / 2
    print "turn" turn damage yes_no(critical) hp -0.25 "# not a comment"
    wait 2
end
wait 10
stop
